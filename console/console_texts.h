// The console's own Spanish texts (Windows-1252 bytes): the readers'
// refusals, the refusal of untranslatable typed text and of names too long
// for a name field.
#pragma once

#include <string_view>

namespace tarvosen {

namespace console_texts {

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

// A typed name longer than a name field (a book, a print file, the file to
// erase).
inline constexpr std::string_view kNameTooLong =
    "Error nombre de fichero demasiado largo (maximo 303 caracteres)";

// A typed name longer than the system takes (a line of its own): named by
// its beginning and its length, and not used.
inline constexpr std::string_view kSystemNameLead =
    "Error el nombre de fichero ";
inline constexpr std::string_view kNameCut = "...";
inline constexpr std::string_view kSystemNameLength = " tiene ";
inline constexpr std::string_view kSystemNameLimit = " caracteres, mas de los ";
inline constexpr std::string_view kSystemNameTail =
    " que admite el sistema; no se usa";

// A name that went on past a blank on the line of a question that erases
// (a line of its own): the question is about the file named before the
// blank, and is answered on the next line.
inline constexpr std::string_view kNameEndsLead =
    "Aviso: un nombre de fichero termina en su primer blanco; la pregunta es "
    "sobre el fichero ";
inline constexpr std::string_view kNameEndsTail =
    " (el resto de la linea no se usa)";

// The line after a failure's report that says why (lead + reason).
inline constexpr std::string_view kReasonLead = " Motivo: ";
// The program's name, first on a line on standard error.
inline constexpr std::string_view kProgramName = "tarvosen";

}  // namespace console_texts

}  // namespace tarvosen
