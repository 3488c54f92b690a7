// The console's own Spanish texts (Windows-1252 bytes): the readers'
// refusals and the refusal of untranslatable typed text.
#pragma once

#include <string_view>

// Refusal of a word that gives no nonzero number.
inline constexpr std::string_view kNotANumber = "esto no es un numero : ";
inline constexpr std::string_view kIntegerAgain =
    " por favor introduzca un numero Entero de nuevo";
inline constexpr std::string_view kDecimalAgain =
    " por favor introduzca un numero +-decimal de nuevo";

// A typed name or key that holds characters Windows-1252 cannot keep.
inline constexpr std::string_view kTextNotStorable =
    "Error el texto lleva caracteres que el libro de claves no puede guardar "
    "(solo Windows-1252), introduzcalo de nuevo";
