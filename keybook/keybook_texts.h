// The key book's Spanish texts (Windows-1252 bytes).
#pragma once

#include <string_view>

// Key record primitives.
inline constexpr std::string_view kNameLengthError =
    "error de longitud en nombre";
inline constexpr std::string_view kReadError = "Error en Lectura";
inline constexpr std::string_view kConversionError = "Error en conversion";
inline constexpr std::string_view kBookNotOpened =
    " Error no se ha abierto el fichero";
inline constexpr std::string_view kNoBookOpen =
    "Error no se puede realizar la operacion hasta que abra un libro de claves";
inline constexpr std::string_view kRecordMissing =
    "lo siento registro no existente; Repita la Operacion";
