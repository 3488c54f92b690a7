// Spanish texts of the universal eraser (Windows-1252 bytes as escapes).
#pragma once

#include <string_view>

namespace tarvosen {

namespace eraser_texts {

inline constexpr std::string_view kNamePrompt =
    "Introduzca el fichero para borrar : _";
inline constexpr std::string_view kNotFound = "NO SE ENCUENTRA EL ARCHIVO";
inline constexpr std::string_view kQuestion =
    "esta seguro de querer borrar el fichero seleccionado";
inline constexpr std::string_view kNoTrace =
    " No queda ni Rastro del contenido Original del Fichero seleccionado";
inline constexpr std::string_view kNotErased = "no se ha borrado el fichero";
inline constexpr std::string_view kCancelled = "operacion Cancelada";
// Under the listing of a file with other names (hard links).
inline constexpr std::string_view kOtherNamesHead =
    " Atencion: el fichero tiene ";
inline constexpr std::string_view kOtherNameTail =
    " nombre mas (enlace duro); su contenido tambien se borra";
inline constexpr std::string_view kOtherNamesTail =
    " nombres mas (enlaces duros); su contenido tambien se borra";
inline constexpr std::string_view kNotDeleted =
    "Error el fichero ha quedado con un solo byte '0' pero no se ha podido "
    "eliminar";
// Listing of the entry: kind, size and date.
inline constexpr std::string_view kDirectoryTag = "<DIR>";
inline constexpr std::string_view kOtherTag = "<ESP>";
inline constexpr std::string_view kBytes = " bytes";

}  // namespace eraser_texts

}  // namespace tarvosen
