// The cipher pipeline's Spanish texts (Windows-1252 bytes), grouped by use.
#pragma once

#include <string_view>

// Secure clearing of a file.
inline constexpr std::string_view kClearFileWord = " el Archivo ";
inline constexpr std::string_view kClearMissingTail = " no Existe";
inline constexpr std::string_view kClearNotOpened =
    " Error no se ha abierto el archivo";
inline constexpr std::string_view kClearNotRegularTail =
    " no es un fichero normal, no se toca";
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
// old content may remain in the freed space of the disk.
inline constexpr std::string_view kDiscardEmptiedAndDeleted =
    "el fichero temporal se ha vaciado y eliminado, pero su contenido puede "
    "quedar en el espacio libre del disco";

// Copying a file.
inline constexpr std::string_view kCopyFailed = "error copiando ficheros";

// Claiming the work files before a run.
inline constexpr std::string_view kClaimFailedHead =
    "Error no se puede crear el fichero temporal ";
inline constexpr std::string_view kClaimFailedTail = ", Operacion Cancelada";
