// The direction a stage runs in, and the words its open-failure message
// uses: small enough for every header that only names them.
#pragma once

namespace tarvosen {

enum class Direction { encoding, decoding };
// The words of a stage's open-failure message: " ... para codificar" or
// " ... para decodificar".
enum class Wording { encoding, decoding };

}  // namespace tarvosen
