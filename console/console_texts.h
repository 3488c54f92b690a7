// The console's own Spanish texts (Windows-1252 bytes): the readers'
// refusals, the refusal of untranslatable typed text and the labels of the
// key display.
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

// Record display.
inline constexpr std::string_view kKeyNameLabel = "Nombre de la Clave Maestra: ";
inline constexpr std::string_view kUserKeyLabel = "clave";  // + k + ": "
inline constexpr std::string_view kUserKeyLabelEnd = ": ";
inline constexpr std::string_view kFatteningLabel = "engorde: ";
inline constexpr std::string_view kDisorderLabel = "desorden: ";

// Disorder hint: with a leading blank for point positions above ten.
inline constexpr std::string_view kDisorderHintWide =
    " Requerde que El Numero De DESORDEN Seria Introducido Como _:";
inline constexpr std::string_view kDisorderHint =
    "Requerde que El Numero De DESORDEN Seria Introducido Como _:";
