// Every Spanish text the cipher stages 1 to 23 and their progress meter write,
// byte for byte (Windows-1252: 0xA1 is the inverted exclamation mark).
#pragma once

#include <array>
#include <string_view>

namespace tarvosen {

namespace stages_texts {

// Open failure (a line break, lead + source + or + destination + tail, a line
// break, wording, a line break).
inline constexpr std::string_view kOpenFailureLead = " el Archivo ";
inline constexpr std::string_view kOpenFailureOr = " o ";
inline constexpr std::string_view kOpenFailureTail = " no puede Abrirse ";
inline constexpr std::string_view kOpenFailureEncoding =
    " Error no se ha abierto el archivo para codificar";
inline constexpr std::string_view kOpenFailureDecoding =
    " Error no se ha abierto el archivo para decodificar";

// A destination that is never written (a line of its own): lead + name +
// the reason's tail; an empty name has a line of its own.
inline constexpr std::string_view kDestinationProblemLead =
    "Error el fichero de DESTINO ";
inline constexpr std::string_view kDestinationNotRegular =
    " no es un fichero normal (una FIFO, un dispositivo o una carpeta); no "
    "se escribe";
inline constexpr std::string_view kDestinationLinkLoop =
    " es un enlace simbolico que no lleva a ningun fichero; no se escribe";
inline constexpr std::string_view kDestinationNotWritable =
    " no se puede escribir";
inline constexpr std::string_view kDestinationNoFolder =
    " no se puede crear: su carpeta no existe";
inline constexpr std::string_view kDestinationFolderIsFile =
    " no se puede crear: lo que nombra como su carpeta no es una carpeta";
inline constexpr std::string_view kDestinationFolderClosed =
    " no se puede crear: no se pueden crear ficheros en su carpeta";
inline constexpr std::string_view kDestinationNameTooLong =
    " no se puede crear: una parte de su nombre es mas larga de lo que admite "
    "el sistema de ficheros";
inline constexpr std::string_view kDestinationDeviceName =
    " no se puede crear: es el nombre de un dispositivo de Windows";
inline constexpr std::string_view kDestinationForeignCharacters =
    " no se puede crear: su nombre tiene caracteres que no admite Windows o "
    "que no tiene Windows-1252";
inline constexpr std::string_view kDestinationEmptyName =
    "Error el fichero de DESTINO no tiene nombre";
inline constexpr std::string_view kDestinationEmptyNameReason =
    "el fichero de DESTINO no tiene nombre";

// Plain-copy path failures.
inline constexpr std::string_view kCopyError = "error copiando ficheros";
inline constexpr std::string_view kCopyDiskError = "Error Copiando en Disco";
// The reason after the lost-byte warning of a stage whose input was
// already short.
inline constexpr std::string_view kShortInputReason =
    "su fichero de entrada ya era mas corto: una etapa anterior no escribio "
    "el suyo entero";
// What a run that did not work tells on standard error, where no reason
// of the system's is known.
inline constexpr std::string_view kSourceChangedReason =
    "el fichero ha cambiado durante la operacion";
inline constexpr std::string_view kOwnerNotKeptReason =
    "no se pueden conservar su propietario o su grupo";
inline constexpr std::string_view kNotPutInPlaceReason =
    "el resultado no ha podido ocupar su lugar";

// Progress line: lead + source_name + kProgressDestination + destination_name.
inline constexpr std::string_view kProgressEncoding =
    "Codificando el fichero :_";
inline constexpr std::string_view kProgressDecoding =
    "Decodificando el fichero :_";
inline constexpr std::string_view kProgressDecodingUpper =
    "DECodificando el fichero :_";
inline constexpr std::string_view kProgressDestination = " en el Destino ";

// Completion line: text + kCompletionWith + count + kCompletionBytes.
inline constexpr std::string_view kCompletionWith = " con ";
inline constexpr std::string_view kCompletionBytes = " bytes ";

// Lost-byte warning: header on a line of its own, then lead + count + tail.
inline constexpr std::string_view kLostBytesHeader =
    "\xA1"
    "ATENCION HAY UN ERROR EN LA CODIFICACION!__PROBABLEMENTE NO HAY "
    "SUFICIENTE ESPACIO EN EL DISCO___";
inline constexpr std::string_view kLostBytesLead = "SE HAN PERDIDO ";
inline constexpr std::string_view kLostBytesTail =
    " BYTES. ESTA CODIFICACION TIENE QUE DESECHARLA";

// Work-file notices (decoding stage 1; decoding stage 2 and encoding stages 11
// and 12).
inline constexpr std::string_view kWaitRemovingTemporaries =
    "Espere un Momento Porfavor, Borrando Ficheros Temporales....";
inline constexpr std::string_view kRemovingTemporaries =
    "Borrando Ficheros Temporales, Espere un Momento Porfavor......";

// Fattening stage completion words.
inline constexpr std::string_view kFatteningIncreased = " aumentado en ";
inline constexpr std::string_view kFatteningIncreasedBytes = " bytes";
inline constexpr std::string_view kFatteningDroppedAnd = " Y ";
inline constexpr std::string_view kFatteningDroppedBytes = " !!bytes DE PALO!!";

// Disorder stage completion words.
inline constexpr std::string_view kDisorderTimesLead = " Desordenada en ";
inline constexpr std::string_view kDisorderTimesTail = " veces";

// Confirmation stage without a confirmation file.
inline constexpr std::string_view kConfirmDeclined =
    "\xA1\xA1\xA1\xA1\xA1\xA1\xA1...No se "
    "Confirma....\xA1\xA1\xA1\xA1\xA1\xA1\xA1\xA1\xA1...gracias....."
    "\xA1\xA1\xA1\xA1\xA1\xA1";

// Progress meter of long stages, "  clave 7: 42%": lead, stage number,
// separator, percentage, sign.
inline constexpr std::string_view kMeterStageLead = "  clave ";
inline constexpr std::string_view kMeterConfirmationLead =
    "  clave de confirmacion";
inline constexpr std::string_view kMeterSeparator = ": ";
inline constexpr std::string_view kMeterPercentSign = "%";

// Completion texts by stage number (index 0 unused): encoding, decoding.
inline constexpr std::array<std::string_view, 23> kEncodingCompletion = {
    "",
    "\xA1OK!..Codificado clave 1 ",
    "\xA1OK!..Codificado clave 2 ",
    "\xA1OK!..Codificado clave 3 ",
    "\xA1OK!..Codificado clave 4 ",
    "\xA1OK!..Codificado clave 5 ",
    "\xA1OK!..Codificado clave 6 ",
    "\xA1OK!..Codificado clave 7 ",
    "\xA1OK!..Codificado clave 8 ",
    "\xA1OK!..Codificado clave 9 ",
    "\xA1OK!..Codificado clave 10 ",
    "\xA1OK!..Codificado clave 11 ",
    "\xA1OK!..Codificado clave 12 ",
    "\xA1OK!..Codificado clave 13 ",
    "\xA1OK!..Codificado clave 14 ",
    "\xA1OK!..Codificado clave 15 ",
    "\xA1OK!..Codificado clave 16 ",
    "\xA1OK!..Codificado clave 17 ",
    "\xA1OK!..Codificado clave 18 ",
    "\xA1OK!..Codificado clave 19 ",
    "\xA1OK!..Codificado clave 20 ",
    "\xA1OK!..Codificado clave 21 ",
    "\xA1OK!..Codificado clave 22 "};
inline constexpr std::array<std::string_view, 23> kDecodingCompletion = {
    "",
    "\xA1OK!..Decodificado clave 1",
    "\xA1OK!..Decodificado clave 2",
    "\xA1OK!..Decodificado clave 3",
    "\xA1OK!..Decodificado clave 4",
    "\xA1OK!..Decodificado clave 5",
    "\xA1OK!..Decodificado clave 6",
    "\xA1OK!..Decodificado clave 7",
    "\xA1OK!..Decodificado clave 8",
    "\xA1OK!..Decodificado clave 9",
    "\xA1OK!..Decodificado clave 10",
    "\xA1OK!..DECodificada clave 11 ",
    "\xA1OK!..DECodificada clave 12 ",
    "\xA1OK!..DECodificado clave 13 ",
    "\xA1OK!..DECodificado clave 14 ",
    "\xA1OK!..DECodificado clave 15 ",
    "\xA1OK!..DECodificado clave 16 ",
    "\xA1OK!..DECodificado clave 17 ",
    "\xA1OK!..DECodificado clave 18 ",
    "\xA1OK!..DECodificado clave 19 ",
    "\xA1OK!..DECodificado clave 20 ",
    "\xA1OK!..DECodificado clave 21 ",
    "\xA1OK!..DECodificado clave 22 "};

// Why the stage that writes the destination does not open it: the run
// refused it (the open key book; the confirmation file, whose loss would
// leave the output undecodable).
inline constexpr std::string_view kDestinationIsKeyBook =
    "Error el fichero de DESTINO es el libro de claves, operacion cancelada";
inline constexpr std::string_view kConfirmationIsDestination =
    "Error el fichero de confirmacion es el fichero de DESTINO, no se escribe "
    "el DESTINO, operacion cancelada";
inline constexpr std::string_view kConfirmationNotKept =
    "Error el nombre del fichero de confirmacion es demasiado largo, no se "
    "escribe el DESTINO, operacion cancelada";

}  // namespace stages_texts

}  // namespace tarvosen
