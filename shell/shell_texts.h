// Every Spanish text of the program shell: start-up, help screens, main menu
// and key menus. Windows-1252 bytes written as escapes.
#pragma once

#include <array>
#include <string_view>

#include "pipeline/pipeline_texts.h"

namespace tarvosen {

namespace shell_texts {

// Integrity self-check, one line per outcome.
inline constexpr std::string_view kSealIntact =
    "Comprobacion de integridad: ejecutable correcto";
// The literal is cut after \xA1 because a hex escape takes every hex digit that follows it: joined
// to "ATENCION" it would read \xA1A, a value too large for one char. Escapes are converted before
// neighbouring literals are joined, so the text holds the single byte A1, the Windows-1252
// inverted exclamation mark, and then the A.
inline constexpr std::string_view kSealChanged =
    "Comprobacion de integridad: \xA1"
    "ATENCION! el ejecutable ha sido modificado";
// All four outcomes begin with "Comprobacion de integridad: ", so code or a test that tells them
// apart has to compare the words after the colon.
inline constexpr std::string_view kSealUnsealed =
    "Comprobacion de integridad: ejecutable sin sellar";
inline constexpr std::string_view kSealUnreadable =
    "Comprobacion de integridad: no se puede leer el ejecutable";

// The version line of --version: the program's name, a blank, the version.
inline constexpr std::string_view kProgramName = "tarvosen";

// Start-up.
inline constexpr std::string_view kBookCreatedBefore = "Fichero: ";
// The blank in front keeps the file name apart from the word: "Fichero: " + "a.dat" + this gives
// "Fichero: a.dat Creado...".
inline constexpr std::string_view kBookCreatedAfter = " Creado...";
// The same refusal as the key book's.
using keybook_texts::kNoBookOpen;
// The limit is typed into the text, not taken from a constant, and kBookTooLongReason repeats it;
// a change of the limit has to reach both. The two wordings agree on the edge: 303 characters are
// still accepted, 304 are refused.
inline constexpr std::string_view kBookNameTooLong =
    "Error el nombre del libro de claves es demasiado largo (303 caracteres "
    "como maximo); no se abre ningun libro";
// --estricto without the five parameters of a batch run (a line of its own).
inline constexpr std::string_view kStrictOnlyForBatch =
    "Error --estricto (--strict) es solo para codificar o decodificar con "
    "parametros: van detras los cinco primeros como minimo";
// Starts in lower case and without "Error" because a reason is the last part of an errors line,
// after the program and the file or parameter. The minimum of five is the same as in
// kStrictOnlyForBatch.
inline constexpr std::string_view kStrictOnlyForBatchReason =
    "es solo para codificar o decodificar con cinco parametros o mas";
// A strict batch run, refused before anything is touched: the book that
// cannot be read (lead + name + tail, a line of its own), and what the
// errors stream says of parameter 1 and of the record.
inline constexpr std::string_view kBookNotReadableLead =
    "Error el libro de claves ";
// With the name a.dat the line reads "Error el libro de claves a.dat no se puede leer; no se crea
// ninguno, operacion cancelada". It says that no book is created because kHelpPage3 promises an
// empty one when the file of parameter 1 does not exist.
inline constexpr std::string_view kBookNotReadableTail =
    " no se puede leer; no se crea ninguno, operacion cancelada";
// Names the parameter by its position, which still tells the user where to look when the book's
// name is empty and could not be shown.
inline constexpr std::string_view kBookParameter = "parametro 1";
inline constexpr std::string_view kBookEmptyReason =
    "el nombre del libro de claves esta vacio";
// Same limit as kBookNameTooLong, worded from the other side: more than 303 is refused, so 303
// itself passes.
inline constexpr std::string_view kBookTooLongReason =
    "el nombre del libro de claves tiene mas de 303 caracteres";
// Ends in a blank because what identifies the record is put straight after it.
inline constexpr std::string_view kRecordRefusedLead =
    "no se ha podido seleccionar el registro ";
// Why the record of a batch start could not be selected, after the
// selection's own message and on the errors stream: parameter 2 that gives
// no record number ("\"" + parameter + tail), a number past the book's last
// record (lead + count + one of the two tails, and when the book's size is
// no whole number of records, the size note: lead + bytes + tail), or a
// deleted record (lead + number + tail).
inline constexpr std::string_view kRecordNoNumberTail =
    "\" no es un numero de registro (se cuentan desde 1)";
// A whole reason by itself, without lead, count or tail, so an empty book is not described as
// having "0 registros".
inline constexpr std::string_view kRecordNoneInBook =
    "el libro de claves no tiene ningun registro";
// With one record the parts give "el libro de claves tiene 1 registro", with three "el libro de
// claves tiene 3 registros". The lead brings the blank before the count and the tails bring the
// one after it.
inline constexpr std::string_view kRecordCountLead =
    "el libro de claves tiene ";
// Singular, for a count of exactly 1.
inline constexpr std::string_view kRecordCountOne = " registro";
inline constexpr std::string_view kRecordCountMany = " registros";
// Opens a parenthesis that only kBookSizeNoteTail closes, so the two go together. The leading
// blank lets the note follow "registro" or "registros" directly.
inline constexpr std::string_view kBookSizeNoteLead = " (mide ";
// 705 is the size of one record in bytes, written here as text, so it must follow any change of
// the record format. For example, 1410 bytes are two whole records and need no note, while 1500
// leave 90 bytes over and give " (mide 1500 bytes, no un multiplo de 705: no es un libro de claves
// entero)".
inline constexpr std::string_view kBookSizeNoteTail =
    " bytes, no un multiplo de 705: no es un libro de claves entero)";
inline constexpr std::string_view kRecordDeletedLead = "el registro ";
inline constexpr std::string_view kRecordDeletedTail = " esta borrado";
// A record whose numbers do not read as numbers ("Error en conversion"):
// lead + parameter 2 + tail.
inline constexpr std::string_view kKeyUnreadableLead = "Error el registro ";
// The form for a reason, without the "Error" that opens kKeyUnreadableLead; both leads are
// completed by the same kKeyUnreadableTail.
inline constexpr std::string_view kKeyUnreadableReasonLead = "el registro ";
inline constexpr std::string_view kKeyUnreadableTail =
    " no se puede leer como clave (Error en conversion)";
// Starts with a comma because it extends a sentence that is already complete after
// kKeyUnreadableTail: "Error el registro 2 no se puede leer como clave (Error en conversion),
// operacion cancelada".
inline constexpr std::string_view kKeyUnreadableCancelled =
    ", operacion cancelada";
inline constexpr std::string_view kPressEnterToLeave =
    "pulse retorno para salir...";

// Help screens.
inline constexpr std::array<std::string_view, 22> kHelpPage1 = {
    "ARGUMENTOS:",
    "Num 1: Libro de Claves o Fichero de claves a abrir.",
    "Num 2: Numero de posicion de la clave.(Int)",
    "Num 3: 'c' o 'C' para codificar y 'd' o 'D' para Decodificar",
    "Num 4: Fichero Origen",
    "Num 5: Fichero Destino. (Lo sobreescribe si existe si no lo crea)",
    "Num 6: Fichero de confirmacion o Clave 23.",
    "       (Si no lo encuentra o no existe no procesa la clave 23)",
    "Num 7: Parametro de Personalizacion para Clave 1 . (300 Kb maximo.)",
    "Num 8: Parametro de Personalizacion para Clave 2 . (300 Kb maximo.)",
    "Num 9: Parametro de Personalizacion para Clave 3 . (300 Kb maximo.)",
    "Num 10: Parametro de Personalizacion para Clave 4 . (300 Kb maximo.)",
    "Num 11: Parametro de Personalizacion para Clave 5 . (300 Kb maximo.)",
    "Num 12: Parametro de Personalizacion para Clave 6 . (300 Kb maximo.)",
    "Num 13: Parametro de Personalizacion para Clave 7 . (300 Kb maximo.)",
    "Num 14: Parametro de Personalizacion para Clave 8 . (300 Kb maximo.)",
    "Num 15: Parametro de Personalizacion A para Clave 9 . (300 Kb maximo.)",
    "Num 16: Parametro de Personalizacion B para Clave 9 . (404 Kb maximo.)",
    "Num 17: Parametro de Personalizacion C para Clave 9 . (304 Kb maximo.)",
    "Num 18: Parametro de Personalizacion A para Clave 10 . (300 Kb maximo.)",
    "Num 19: Parametro de Personalizacion B para Clave 10 . (300 Kb maximo.)",
    "Num 20: Parametro de Personalizacion C para Clave 10 . (300 Kb maximo.)",
};
// Kept out of kHelpPage1 because --help shows the same pages without pauses; as an element of the
// array the prompt would appear there too.
inline constexpr std::string_view kHelpPause1 =
    "_______________________________pulse retorno para Continuar...";

// The size counts elements, not literals: pieces without a comma between them join into one line.
// A comma lost between two lines would still compile, merging them and leaving an empty view at
// the end. These codes describe runs without --estricto, with the exceptions listed in
// kOwnHelpPage; with --estricto, 0 to 3 take the meanings given there, so 0 is complete success
// instead of nothing done.
inline constexpr std::array<std::string_view, 19> kHelpPage2 = {
    "RETORNOS DEL PROGRAMA UTILIZADO CON PARAMETROS",
    "______________________________________________________________________",
    ".-Retorna 0 en caso de no hacer nada.- (Pantalla de ? Ayuda)",
    ".-Retorna 1 en caso de abrir un Fichero de Claves Maestras con el "
    "parametro 1.-",
    "            (finaliza el programa-llamado con mas de dos parametros)",
    ".-Retorna 2 en caso de abrir un Fichero de Claves Maestras con el "
    "parametro 1.-",
    "            y seleccionar en el el numero de clave del parametro 2.- "
    "(finaliza)",
    ".-Retorna 3 en caso de Decodificar con parametros .-",
    ".-Retorna 4 en caso de Codificar con parametros .-",
    ".-Retorna 5 en caso de ejecutarse el programa normal en consola .-",
    "            (llamado el programa sin parametros)",
    ".-Retorna 6 en caso de abrir un Fichero de Claves Maestras con el "
    "parametro 1.-",
    "            (el programa entra en pantalla secundaria de Claves)",
    "            llamado con uno o dos parametros",
    ".-Retorna 7 en caso de abrir un Fichero de Claves Maestras con el "
    "parametro 1.-",
    "            y seleccionar en el el numero de clave del parametro 2.- ",
    "            (el programa entra en pantalla secundaria de Claves)",
    "            llamado con uno o dos parametros",
    "Nota: Si se pasa parametro como 0 no lo utiliza y coje el que tiene por "
    "defecto el programa",
};
// Not the same text as kHelpPause1: the run of underscores is shorter, so one cannot stand in for
// the other without changing the output.
inline constexpr std::string_view kHelpPause2 =
    "_________________________pulse retorno para Continuar...";

// The last line of page 3 has no line break after it.
inline constexpr std::array<std::string_view, 16> kHelpPage3 = {
    "Nota: Parametros Obligatorios Hasta el 5",
    "Nota: Si no se pasan parametros de Personalizacion se cojen los que tiene "
    "por defecto el "
    "programa",
    " Nota: Si el parametro 1 o fichero de Claves no existe, crea un fichero "
    "de Claves vacio",
    " Nota: Si el parametro 2 o Numero de Clave no existe o no la encuentra no "
    "lo selecciona",
    " Nota: Si se llama al programa con uno o dos parametros entra en el Menu "
    "Secundario de "
    "Claves",
    " Nota: Si se llama al programa con mas de dos parametros el programa",
    "  termina al finalizar las ordenes de comando",
    " Nota: Si se llama al programa sin parametros se ejecuta en modo consola",
    " (utilizando los 14 parametros de personalizacion por defecto del "
    "programa)",
    " y entrando en la pantalla principal del programa en modo consola",
    "Nota: Para codificar y decodificar correctamente con parametros ",
    " son obligatorios los cinco primeros parametros",
    " Nota: Del parametro 7 al 20 son las 14 Constantes de Personalizacion del "
    "QVT version 4",
    " Importante: Al codificar con parametros del 7 al 20 (Constantes de ",
    "  Personalizacion),para decodificar correctamente tienen que ser pasados ",
    "  los parametros, exactamente igual que al codificar (o a la inversa)",
};

// The page of --help, -h and /? after the three pages: what the program
// has besides them (each line followed by a line break).
inline constexpr std::array<std::string_view, 24> kOwnHelpPage = {
    "",
    "OPCIONES DE TARVOSEN QUE NO ESTAN EN LAS PAGINAS ANTERIORES",
    "______________________________________________________________________",
    " --help, -h, /?   estas paginas sin pausas, y esta; no lee nada del "
    "teclado",
    "                  (h, a, H, A, ?, * o un blanco: las tres paginas "
    "con pausas)",
    " --version, -V    escribe \"tarvosen\" y la version, y nada mas",
    " --estricto (o --strict) delante de los parametros de codificar o",
    "   decodificar: el estado de salida dice como acabo la operacion:",
    "   0  lo hizo todo: el destino esta completo",
    "   1  no empezo: no toca ningun fichero (falta el origen, el libro o el",
    "      registro, direccion distinta de c/d, parametro o destino "
    "rechazado)",
    "   2  empezo y fallo: el destino queda como estaba",
    "   3  el destino esta completo, pero queda un rastro (un fichero "
    "temporal",
    "      o el fichero sustituido sin borrar)",
    "   Si no acaba en 0, escribe una linea en la salida de errores: el",
    "   programa, el fichero o parametro y el motivo. Las demas lineas no "
    "cambian.",
    " Sin --estricto retorna lo que dice la pagina 2, salvo que 1 no se "
    "retorna",
    "   nunca y 2 es una direccion (parametro 3) distinta de c, C, d y D.",
    " Idioma: en Linux, con una configuracion regional UTF-8 (LC_ALL, "
    "LC_CTYPE,",
    "   LANG) la consola escribe y lee UTF-8; con otra (C, POSIX) escribe los",
    "   bytes Windows-1252 del programa. En Windows usa la pagina de codigos",
    "   1252. Los parametros son bytes en todo caso.",
    " Manual: man tarvosen (en castellano: man -L es tarvosen).",
    "",
};

// Console main menu.
inline constexpr std::string_view kVersionLine =
    ".Version 5.0.__/__.32 Bytes._____";
inline constexpr std::string_view kMainTitle = "____TARVOSEN___ENCRIPTION__";
// No blank after the colon, so whatever is written next touches it unless the caller adds one.
inline constexpr std::string_view kRecordLabel = "No Reg:";
// The capital in each word is the letter of its command, not always the first one: cOdificar uses
// O because C already belongs to Claves. The letters have to match those explained in kMainHelp.
inline constexpr std::string_view kMainCommands =
    "Claves, cOdificar, Decodificar, Ver_clave, Imprimir, Borrador_universal, "
    "Salir";
inline constexpr std::array<std::string_view, 7> kMainHelp = {
    "  C = MENU de CLAVES // FICHERO de CLAVES",
    "  O = CODIFICA",
    "  D = DECODIFICA",
    "  V = VER clave maestra seleccionada",
    "  I = IMPRIME AL FINAL de un fichero (en formato texto) la clave "
    "seleccionada",
    "  B = BORRADOR UNIVERSAL",
    "  S = SALIR del programa",
};

// Key-book menus.
inline constexpr std::string_view kConsoleKeyTitle =
    "____TARVOSEN____BASE_DE_CLAVES__";
// Title for the key menu entered directly when the program is called with one or two parameters,
// as the help pages describe; it differs from kConsoleKeyTitle by the "5.0".
inline constexpr std::string_view kSecondaryKeyTitle =
    "____TARVOSEN__5.0__BASE_DE_CLAVES__";
// Capitals mark the letters here too: bUsqueda takes U because B is Bajas, and sEleccionElegida
// takes E because S is Salir.
inline constexpr std::string_view kKeyCommands =
    "Fichero,Altas, Bajas, Modific, Listados, bUsqueda, sEleccionElegida, "
    "Salir";
// Follows the order of kKeyCommands. S means something else than in kMainHelp: here it goes back
// to the main menu, there it ends the program.
inline constexpr std::array<std::string_view, 8> kKeyHelp = {
    "  F = ABRIR O CREAR fichero de CLAVES",
    "  A = ALTAS de claves maestras",
    "  B = BAJAS de claves maestras",
    "  M = MODIFICACIONES de claves maestras",
    "  L = LISTADOS de claves maestras",
    "  U = BUSQUEDAS en las claves maestras",
    "  E = SELECCIONA No DE CLAVE EN LIBRO ACTIVO PARA CODIFICAR/DECODIFICAR ",
    "  S = SALIR A MENU PRINCIPAL codificar/decodificar",
};
// The closing blank belongs to the text and separates it from what is written after it, as in
// "Correcto Activando Registro N:_ 3".
inline constexpr std::string_view kSelectionCorrect =
    "Correcto Activando Registro N:_ ";
// Equal to kSelectionCorrect from "Activando" on, so only the first word tells a failed selection
// from a good one.
inline constexpr std::string_view kSelectionError =
    "Error Activando Registro N:_ ";

}  // namespace shell_texts

}  // namespace tarvosen
