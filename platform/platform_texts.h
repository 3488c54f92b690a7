// The seal tool's texts.
#pragma once

#include <string_view>

namespace tarvosen {

namespace platform_texts {

inline constexpr std::string_view kSealUsage = "uso: tarvosen_seal FICHERO\n";
inline constexpr std::string_view kSealDone = "sellado: ";
inline constexpr std::string_view kSealUnreadable =
    "error: no se puede leer el fichero ";
inline constexpr std::string_view kSealNoMarker =
    "error: no hay ranura de sello en el fichero ";
inline constexpr std::string_view kSealSeveralMarkers =
    "error: la marca del sello aparece mas de una vez en el fichero ";
inline constexpr std::string_view kSealTruncated =
    "error: la ranura de sello esta cortada en el fichero ";
inline constexpr std::string_view kSealWriteFailed =
    "error: no se puede escribir el sello en el fichero ";

}  // namespace platform_texts

}  // namespace tarvosen
