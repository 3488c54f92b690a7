// The key book's Spanish texts (Windows-1252 bytes written as escapes): the
// record display, the key-record primitives, then the dialogues (opening,
// adding, maintenance, selection, viewing and printing).
#pragma once

#include <string_view>

#include "console/console_texts.h"

namespace tarvosen {

namespace keybook_texts {

// Record display.
inline constexpr std::string_view kKeyNameLabel =
    "Nombre de la Clave Maestra: ";
inline constexpr std::string_view kUserKeyLabel = "clave";  // + k + ": "
inline constexpr std::string_view kUserKeyLabelEnd = ": ";
inline constexpr std::string_view kFatteningLabel = "engorde: ";
inline constexpr std::string_view kDisorderLabel = "desorden: ";

// Disorder hint: with a leading blank for point positions above ten.
inline constexpr std::string_view kDisorderHintWide =
    " Requerde que El Numero De DESORDEN Seria Introducido Como _:";
inline constexpr std::string_view kDisorderHint =
    "Requerde que El Numero De DESORDEN Seria Introducido Como _:";

// Key record primitives.
inline constexpr std::string_view kNameLengthError =
    "error de longitud en nombre";
inline constexpr std::string_view kReadError = "Error en Lectura";
inline constexpr std::string_view kConversionError = "Error en conversion";
inline constexpr std::string_view kBookNotOpened =
    " Error no se ha abierto el fichero";
inline constexpr std::string_view kNoBookOpen =
    "Error no se puede realizar la operacion hasta que abra un libro de claves";
// Before " Error no se ha abierto el fichero" when another process kept the
// book's lock for the whole wait (a line of its own).
inline constexpr std::string_view kBookBusy =
    "Error otro proceso esta usando el libro de claves y no lo ha dejado "
    "libre a tiempo";
inline constexpr std::string_view kRecordMissing =
    "lo siento registro no existente; Repita la Operacion";

// Key-book writes of several processes: a record that changed meanwhile.
inline constexpr std::string_view kRecordChanged = "Error el registro ";
inline constexpr std::string_view kRecordChangedEnd =
    " ha cambiado mientras se modificaba; no se ha modificado";
inline constexpr std::string_view kRecordChangedDeleteEnd =
    " ha cambiado desde que se mostro; no se ha borrado";

// The key-book dialogues: common refusals.
inline constexpr std::string_view kNoBookOpenAdd =
    "Error  no se puede realizar la operacion hasta que abra un libro de "
    "claves";
inline constexpr std::string_view kNoBookOpenList =
    "Error en archivo no se puede realizar la operacion hasta que abra un "
    "libro de claves";
inline constexpr std::string_view kNoSuchRecord = kRecordMissing;
inline constexpr std::string_view kBadAdditionCount =
    "Error el numero de altas tiene que ser mayor que cero; Repita la "
    "Operacion";
inline constexpr std::string_view kBadListingCount =
    "Error el numero de listados tiene que ser mayor que cero; Repita la "
    "Operacion";
inline constexpr std::string_view kFileNotOpened = kBookNotOpened;

// Opening and creating a book.
inline constexpr std::string_view kOpenPrompt =
    "Introduzca el libro de claves para abrir : _";
inline constexpr std::string_view kOpened = "el fichero Abierto es:_";
inline constexpr std::string_view kTheFile = " el Archivo ";
inline constexpr std::string_view kCreateQuestion =
    " no Existe, \xBFLo Creo Nuevo? (S/N) :";
inline constexpr std::string_view kCreated = "el fichero Creado es:_";
// A typed book name longer than a name field holds (a line of its own).
inline constexpr std::string_view kBookNameTooLong =
    "Error el nombre del libro de claves es demasiado largo (303 caracteres "
    "como maximo); no se abre ningun libro";
inline constexpr std::string_view kNotOpened =
    " Error no se ha abierto el archivo";
inline constexpr std::string_view kNotCreated =
    " Error no se ha podido crear el archivo:_";
inline constexpr std::string_view kReadOnlyBook =
    "el fichero existe pero no se puede escribir; queda Abierto solo para "
    "lectura:_";
inline constexpr std::string_view kBookUnusable =
    " Error el fichero existe pero no se puede leer ni escribir:_";
inline constexpr std::string_view kBookNotRegular =
    " Error el libro de claves no es un fichero normal (carpeta, FIFO o "
    "dispositivo); no se lee ni se escribe:_";

// Field input.
inline constexpr std::string_view kNamePrompt =
    "introduzca NOMBRE de la clave Maestra: ";
inline constexpr std::string_view kKeyPrompt = "Introduzca Clave";
inline constexpr std::string_view kKeyPromptEnd = ": ";
inline constexpr std::string_view kNumbersFollow =
    "Introduzca numeros apartir de ahora";
inline constexpr std::string_view kFatteningPrompt =
    "Introduzca ENGORDE (Enteros sin signo y no mas de diez numeros): ";
inline constexpr std::string_view kDisorderPrompt =
    "Introduzca DESORDEN (Doble con decimal antes de pos:24)(+-x.xx..): ";
inline constexpr std::string_view kFatteningOutOfRange =
    "Error numero de ENGORDE fuera de rango, introduzcalo de nuevo";

// Adding.
inline constexpr std::string_view kAdditionsPrompt =
    "Introduzca numero de altas: ";

// Listing.
inline constexpr std::string_view kBookRecordsHeader =
    " Numero de Registros del Libro ";
inline constexpr std::string_view kBookRecordsHeaderEnd = "_:_ ";
inline constexpr std::string_view kRecordLabel = "clave n_";
inline constexpr std::string_view kRecordLabelEnd = " _: ";
inline constexpr std::string_view kPressReturn =
    "Presione Retorno Para Continuar......";
inline constexpr std::string_view kFirstRecordPrompt =
    "Introduzca n\xBA de registro inicial: ";
inline constexpr std::string_view kListingsPrompt =
    "Introduzca numero de listados: ";

// Deleting.
inline constexpr std::string_view kDeletePrompt =
    "Introduzca numero de registro a borrar: ";
inline constexpr std::string_view kDeleteQuestion =
    "esta seguro de querer borrar el registro num_ :";
inline constexpr std::string_view kYesNo = "(s/n): ";
inline constexpr std::string_view kDeleted =
    "!!!SATISFACTORIAMENTE ELIMINADO\xA1\xA1\xA1";
inline constexpr std::string_view kNotDeleted =
    "no se ha podido eliminar intentelo de nuevo";

// Modifying.
inline constexpr std::string_view kModifyPrompt =
    "Introduzca numero de registro a modificar: ";
inline constexpr std::string_view kModifyQuestion =
    "esta seguro de querer modificar el registro num_ :";

// Searching.
inline constexpr std::string_view kPatternPrompt =
    "entre patron a \xBF"
    "buscar?: ";
inline constexpr std::string_view kFound =
    "Localizado:-se ha encontrado en la posicion_ ";
inline constexpr std::string_view kFoundRecord = " _del registro ";

// Selecting.
inline constexpr std::string_view kSelectPrompt =
    "Seleccione el numero del registro para activar y procesar: _";
inline constexpr std::string_view kDeletedRecord =
    "Imposible Seleccionar Un Registro Borrado Operacion Cancelada";
inline constexpr std::string_view kSelectedNumber = "numero :_";
inline constexpr std::string_view kSelectedEnd = " activado satisfactoriamente";
// A command that needs the selected key (viewing, printing, the runs) with
// a book open but no record active.
inline constexpr std::string_view kNoRecordActive =
    "Error no se puede realizar la operacion hasta que active un registro";

// Printing.
inline constexpr std::string_view kPrintTitle = "TARVOSEN";
inline constexpr std::string_view kPrintFromFile =
    "La Impresion Se Tiene Que Hacer Desde Un Fichero";
inline constexpr std::string_view kPrintRecord =
    "Se Va a Grabar en un fichero la Informacion del Registro n: ";
inline constexpr std::string_view kPrintWithName = " Con Nombre: ";
inline constexpr std::string_view kPrintFilePrompt =
    "INTRODUZCA UN NOMBRE DE FICHERO PARA CREAR?_:";
inline constexpr std::string_view kPrintCreated = "el fichero CREADO es:_";
inline constexpr std::string_view kPrintTarget = " el Fichero de Destino: ";
inline constexpr std::string_view kPrintAppendQuestion =
    " existe , !lo A\xF1"
    "ade?(s/n): ";
inline constexpr std::string_view kPrintCancelled = " Operacion Cancelada";
inline constexpr std::string_view kPrintAppended =
    "el fichero A\xD1"
    "ADIDO DE NUEVO a continuacion es:_";
inline constexpr std::string_view kPrintProcessing = "PROCESANDO FICHERO";
inline constexpr std::string_view kPrintNotCreated =
    " Error no se ha podido crear el fichero de impresion";
inline constexpr std::string_view kPrintNotOpened =
    " Error no se ha podido abrir el fichero de impresion";
inline constexpr std::string_view kPrintNotRegular =
    " Error el nombre no es un fichero normal; no se imprime";
inline constexpr std::string_view kPrintIsKeyBook =
    "Error el fichero de impresion es el libro de claves; no se imprime";
inline constexpr std::string_view kPrintWriteFailed =
    " Error escribiendo el fichero de impresion";

// Lines of the printed block.
inline constexpr std::string_view kBlockBook = "LIBRO DE CLAVES_:";
inline constexpr std::string_view kBlockNumber = "Numero De La Clave MAESTRA_:";
inline constexpr std::string_view kBlockName = "Nombre De La Clave MAESTRA_:";
inline constexpr std::string_view kBlockKey = "Clave numero ";
inline constexpr std::string_view kBlockKeyEnd = "_:";
inline constexpr std::string_view kBlockFattening = "Numero De ENGORDE_:";
inline constexpr std::string_view kBlockDisorder = "NUMERO DE DESORDEN_:";

// Hidden keys in batch mode and the notices of the field input.

// Record display with hidden keys (batch mode): a user key that is not
// empty, and each of the two numbers.
inline constexpr std::string_view kHiddenUserKey = "********";
inline constexpr std::string_view kHiddenNumber = "**********";

// A disorder number whose size the key record cannot hold (below 1e-10 or
// from 1e99 up): the nearest one it can hold is kept, written after this.
inline constexpr std::string_view kDisorderReplaced =
    "Aviso: el numero de DESORDEN no cabe en el libro de claves; se guarda "
    "el mas cercano que cabe: ";

// After the display of a key typed (added or modified), and after the
// selection of a record, when every stage keyed with it leaves the file as
// it is (judged_to_encrypt_nothing): a line of its own.
inline constexpr std::string_view kKeyEncryptsNothing =
    "Aviso: esta clave maestra no cifra: todas sus etapas copian el fichero "
    "tal cual";

}  // namespace keybook_texts

}  // namespace tarvosen
