// The cipher pipeline's Spanish texts (Windows-1252 bytes written as
// escapes), grouped by use: the work files, then the encoding and decoding
// runs, batch mode and the source and destination prompts.
#pragma once

#include <string_view>

#include "keybook/keybook_texts.h"

namespace tarvosen {

namespace pipeline_texts {

// Secure clearing of a file.
inline constexpr std::string_view kClearFileWord = " el Archivo ";
inline constexpr std::string_view kClearMissingTail = " no Existe";
inline constexpr std::string_view kClearNotOpened =
    " Error no se ha abierto el archivo";
inline constexpr std::string_view kClearNotRegularTail =
    " no es un fichero normal, no se toca";
inline constexpr std::string_view kClearLinkTail =
    " es un enlace simbolico: no se sigue ni se toca";
inline constexpr std::string_view kClearReopenHead =
    " Error de 2a apertura en el Archivo ";
inline constexpr std::string_view kClearReopenTail = " no Trunca El Fichero";
inline constexpr std::string_view kClearWriteHead =
    " Error de escritura en el Archivo ";
inline constexpr std::string_view kClearWriteTail =
    " no se ha podido sobrescribir";

// Discarding a work file.
inline constexpr std::string_view kDiscardFirstFailed =
    "Error no se ha borrado el fichero qvt01.qvt, !Queda Un Rastro!";
inline constexpr std::string_view kDiscardSecondFailed =
    "Error no se ha borrado el fichero qvt02.qvt, !Queda Un Rastro!";
// After a failed clearing the work file is still emptied and deleted; its
// old content may remain in the freed space of the disk: that is the trace
// the line before it names.
inline constexpr std::string_view kDiscardEmptiedAndDeleted =
    "el rastro: el fichero temporal no se ha podido sobrescribir; se ha "
    "vaciado y eliminado, pero su contenido puede quedar en el espacio libre "
    "del disco";

// Claiming the work files before a run.
inline constexpr std::string_view kClaimFailedHead =
    "Error no se puede crear el fichero temporal ";
inline constexpr std::string_view kClaimFailedTail = ", Operacion Cancelada";

// Checks before a run starts: book_and_record_active (keybook/).
inline constexpr std::string_view kNotProcessed = "no procesa";

// Encoding run progress: lead + stage number + tail.
inline constexpr std::string_view kEncodingProgressLead =
    "procesando..CODIFICANDO CLAVE ";
inline constexpr std::string_view kEncodingProgressTail =
    "...Espere un Momento Porfavor";
inline constexpr std::string_view kEncodingConfirmationProgress =
    "procesando..CODIFICANDO CONFIRMACION CLAVE 23...Espere un Momento "
    "Porfavor";
inline constexpr std::string_view kDeletingWorkFiles =
    "Espere un momento, Borrando ficheros temporales.";

// Decoding run progress: lead + stage number.
inline constexpr std::string_view kDecodingConfirmationProgress =
    "Decodificando Clave 23 DE CONFIRMACION ";
inline constexpr std::string_view kDecodingProgressLead =
    "Decodificando Clave ";

// The end of a run that did not go through whole: the destination keeps
// what it held (lead + destination name + tail), and why, when the source
// changed during the run.
inline constexpr std::string_view kRunFailedLead =
    "Error: la operacion no ha terminado bien; el fichero de destino ";
inline constexpr std::string_view kRunFailedTail = " no se ha cambiado";
// On standard error, for a run that did not work: the destination is as it
// was (no reason of the system's known); a whole run that left a trace.
inline constexpr std::string_view kRunFailedReason =
    "la operacion no ha terminado bien; el destino no se ha cambiado";
inline constexpr std::string_view kTraceLeftReason =
    "el destino esta completo, pero queda un rastro: este fichero no se ha "
    "podido borrar con seguridad";
inline constexpr std::string_view kSourceChanged =
    "Error el fichero ORIGEN ha cambiado durante la operacion";
// A source that holds more than the size the system gives for it (a file of
// /proc or /sys): it was not read whole.
inline constexpr std::string_view kSourceLonger =
    "Error el fichero ORIGEN tiene mas datos que el tamano que da el sistema, "
    "no se ha leido entero";
// Lead + destination name + tail, before the end of the run: the new file
// could not have the owner and group of the destination, which is kept; a
// file encoded in place whose other names (hard links) still hold the plain
// text; one whose replaced plain text could not be overwritten.
inline constexpr std::string_view kOwnerNotKeptLead =
    "Error el propietario o el grupo del fichero de destino ";
inline constexpr std::string_view kOwnerNotKeptTail = " no se pueden conservar";
inline constexpr std::string_view kOtherNamesLead = "Aviso: el fichero ";
inline constexpr std::string_view kOtherNamesTail =
    " tiene otros nombres (enlaces) que siguen guardando el texto sin cifrar";
inline constexpr std::string_view kNotClearedLead =
    "Aviso: no se ha podido borrar el texto sin cifrar que guardaba el "
    "fichero ";
inline constexpr std::string_view kNotClearedTail = "";
// After the run's last lines, when an interrupt (a signal, the closing of
// the console) came once the destination had taken its name: the run still
// cleared its work files, and, encoded in place, the plain text it replaced
// (the tail).
inline constexpr std::string_view kInterruptedAfterCompletion =
    "Aviso: la interrupcion ha llegado con la operacion ya terminada; se ha "
    "completado el borrado de los ficheros temporales";
inline constexpr std::string_view kInterruptedAfterCompletionInPlace =
    " y del texto sin cifrar";

// Before stage 1 of an encoding whose key leaves every input of every stage
// as it is (key_encrypts_nothing; a line of its own): in batch mode without
// a confirmation file; at the prompts, where stage 23's question is still
// to come.
inline constexpr std::string_view kKeyEncryptsNothing =
    "Aviso: esta clave maestra no cifra: todas sus etapas copian el fichero "
    "tal cual; el destino sera igual al origen";
inline constexpr std::string_view kKeyEncryptsNothingAsked =
    "Aviso: esta clave maestra no cifra: todas sus etapas copian el fichero "
    "tal cual; el destino sera igual al origen si no se elige un fichero de "
    "confirmacion";

// Source and destination prompts.
inline constexpr std::string_view kEncodingSourcePrompt =
    "Introduzca el fichero ORIGEN para Codificar : _";
inline constexpr std::string_view kDecodingSourcePrompt =
    "Introduzca el fichero ORIGEN para Decodificar : _";
inline constexpr std::string_view kEncodingSourceAccepted =
    "el fichero para codificar es:_";
inline constexpr std::string_view kDecodingSourceAccepted =
    "el fichero para Decodificar es:_";
inline constexpr std::string_view kEncodingDestinationPrompt =
    "Introduzca el fichero de DESTINO para Codificar : _";
inline constexpr std::string_view kDecodingDestinationPrompt =
    "Introduzca el fichero de DESTINO para Decodificar : _";
inline constexpr std::string_view kSourceMissingLead = " el Archivo ";
inline constexpr std::string_view kSourceMissingTail = " no Existe ";
inline constexpr std::string_view kSourceNotOpened =
    " Error no se ha abierto el archivo para codificar";
inline constexpr std::string_view kDestinationExistsLead =
    " el Fichero de Destino: ";
inline constexpr std::string_view kDestinationExistsTail =
    " existe , \xBFlo Reescribe?(s/n): ";
inline constexpr std::string_view kDestinationAccepted =
    "el fichero DESTINO es:_";
// A destination the prompt accepts but that cannot be written (read-only,
// a folder, a name in a missing or read-only folder): lead + name + tail.
inline constexpr std::string_view kDestinationNotWritableLead =
    " Aviso: el fichero de destino ";
inline constexpr std::string_view kDestinationNotWritableTail =
    " no se puede escribir";
inline constexpr std::string_view kNoDestination =
    " no hay fichero de destino, repita la operacion";
// A typed name that does not fit a name field (303 characters).
inline constexpr std::string_view kNameTooLong =
    " Error el nombre del fichero tiene mas de 303 caracteres, no se admite";

// The confirmation question of stage 23 and its file prompt.
inline constexpr std::string_view kConfirmEncodingQuestion =
    "\xA1\xA1\xA1\xA1 ATENCION \xA1\xA1\xA1. Quiere procesar la clave de "
    "confirmacion?: ";
inline constexpr std::string_view kConfirmDecodingQuestion =
    "quiere procesar la clave de confirmacion?";
inline constexpr std::string_view kConfirmFilePrompt =
    "introduzca fichero de confirmacion: ";
inline constexpr std::string_view kConfirmFileRefused =
    "\xA1\xA1\xA1\xA1imposible abrir fichero!!!!  ___ Introduzcalo de nuevo "
    "porfavor: ";

// A batch run's confirmation file (parameter 6) that does not open for
// reading, before stage 1 (a line of its own): lead + name + tail. The run
// goes on without stage 23, or, in a strict run, is refused.
inline constexpr std::string_view kConfirmationMissingLead =
    "Aviso: el fichero de confirmacion ";
inline constexpr std::string_view kConfirmationMissingTail =
    " no existe o no se puede leer; se sigue sin la clave 23 de confirmacion";
inline constexpr std::string_view kConfirmationMissingRefusedLead =
    "Error el fichero de confirmacion ";
inline constexpr std::string_view kConfirmationMissingRefusedTail =
    " no existe o no se puede leer, operacion cancelada";

// Files a run refuses to work on.
inline constexpr std::string_view kDestinationIsConfirmation =
    "Error el fichero de DESTINO es el fichero de confirmacion, operacion "
    "cancelada";
// On standard error, the reason of a refused destination.
inline constexpr std::string_view kDestinationIsKeyBookReason =
    "es el libro de claves; no se escribe";
inline constexpr std::string_view kDestinationIsConfirmationReason =
    "es el fichero de confirmacion; no se escribe";
inline constexpr std::string_view kClashLead = "Error el fichero ";
inline constexpr std::string_view kClashTail =
    " es uno de los ficheros temporales, operacion cancelada";
inline constexpr std::string_view kClashReason =
    "es uno de los ficheros temporales de la operacion";

// Batch parameters refused before anything is touched:
// lead + parameter number + middle + reason + tail.
inline constexpr std::string_view kParameterLead = "Error el parametro ";
inline constexpr std::string_view kTextParameterMiddle =
    " (texto de personalizacion) ";
inline constexpr std::string_view kNameParameterMiddle =
    " (nombre de fichero) ";
inline constexpr std::string_view kTextEmpty = "esta vacio";
inline constexpr std::string_view kTooLongLead = "tiene mas de ";
inline constexpr std::string_view kTooShortLead = "debe tener mas de ";
inline constexpr std::string_view kCharacters = " caracteres";
inline constexpr std::string_view kParameterTail = ", operacion cancelada";
// On standard error: "parametro " + number.
inline constexpr std::string_view kParameterWord = "parametro ";
// A source or confirmation file given as an empty parameter (a script's
// unset variable): what the console's reason line and the errors stream
// say, and the parameter the errors stream names.
inline constexpr std::string_view kEmptyNameReason = "el nombre esta vacio";
inline constexpr std::string_view kSourceParameterSubject = "parametro 4";
inline constexpr std::string_view kDestinationParameterSubject = "parametro 5";
inline constexpr std::string_view kConfirmationParameterSubject = "parametro 6";
// Parameter 3 that is no direction (lead + parameter + tail, a line of its
// own), and its reason on standard error.
inline constexpr std::string_view kDirectionRefusedLead =
    "Error el parametro 3 (direccion) \"";
inline constexpr std::string_view kDirectionRefusedTail =
    "\" no empieza por c, C, d ni D; no se codifica ni se decodifica nada";
inline constexpr std::string_view kDirectionReasonLead = "la direccion \"";
inline constexpr std::string_view kDirectionReasonTail =
    "\" no empieza por c, C, d ni D";

}  // namespace pipeline_texts

}  // namespace tarvosen
