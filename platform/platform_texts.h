// The seal tool's texts, and the reasons of failures in words.
#pragma once

#include <string_view>

namespace tarvosen {

namespace platform_texts {

// Spanish message fragments, kept as constants that last for the whole run, so a view of one stays
// valid without a copy. They are plain ASCII, written without accents, so their bytes are the same
// in any ASCII-based encoding. Those that end in a blank are leads to be continued; only the usage
// text carries its own line break.
inline constexpr std::string_view kSealUsage = "uso: tarvosen_seal FICHERO\n";
inline constexpr std::string_view kSealDone = "sellado: ";
inline constexpr std::string_view kSealUnreadable =
    "error: no se puede leer el fichero ";
inline constexpr std::string_view kSealNoMarker =
    "error: no hay ranura de sello en el fichero ";
// With two markers nothing tells which one heads the real slot, so seal_file stops before it
// writes.
inline constexpr std::string_view kSealSeveralMarkers =
    "error: la marca del sello aparece mas de una vez en el fichero ";
// The 32 digest bytes after the marker must fit: a marker at offset 1000 puts them at 1016 to
// 1047, so a file under 1048 bytes is cut short.
inline constexpr std::string_view kSealTruncated =
    "error: la ranura de sello esta cortada en el fichero ";
// seal_file returns write_failed for a refused open, but also for a failed write, sync or close,
// when the slot may already hold new bytes.
inline constexpr std::string_view kSealWriteFailed =
    "error: no se puede escribir el sello en el fichero ";

// Why an operation on a file failed (platform/failure_reason.h): the words
// after the lead of the reason line.
inline constexpr std::string_view kReasonMissing = "no existe";
inline constexpr std::string_view kReasonPermission = "permiso denegado";
// Narrower than kReasonPermission: it also asserts that the file exists.
inline constexpr std::string_view kReasonUnreadable =
    "el fichero existe pero no se puede leer (permiso denegado)";
inline constexpr std::string_view kReasonFolder = "es una carpeta";
inline constexpr std::string_view kReasonNotRegular =
    "no es un fichero normal (una FIFO, un dispositivo o un socket)";
inline constexpr std::string_view kReasonNoWorkFile =
    "no hay fichero temporal: no se ha podido crear";
inline constexpr std::string_view kReasonDiskFull = "el disco esta lleno";
inline constexpr std::string_view kReasonQuota =
    "se ha agotado la cuota de disco";
inline constexpr std::string_view kReasonSizeLimit =
    "se ha pasado el limite de tamano de fichero";
inline constexpr std::string_view kReasonNameTooLong =
    "el nombre es demasiado largo";
inline constexpr std::string_view kReasonReadOnly =
    "el sistema de ficheros es de solo lectura";
inline constexpr std::string_view kReasonInputOutput =
    "error de entrada/salida del dispositivo";
inline constexpr std::string_view kReasonNotFolder =
    "una parte del nombre no es una carpeta";
inline constexpr std::string_view kReasonLinkLoop =
    "hay un bucle de enlaces simbolicos";
inline constexpr std::string_view kReasonExists = "el nombre ya existe";
inline constexpr std::string_view kReasonBusy =
    "el fichero esta en uso o bloqueado por otro proceso";
inline constexpr std::string_view kReasonTooManyOpen =
    "hay demasiados ficheros abiertos";
inline constexpr std::string_view kReasonNoMemory = "no queda memoria";
inline constexpr std::string_view kReasonErrorNumber = "error ";

}  // namespace platform_texts

}  // namespace tarvosen
