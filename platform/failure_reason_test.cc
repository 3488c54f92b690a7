// The reasons of failures in words: Spanish for the common errors and for
// what the program finds itself, the system's words for the rest.
#include "platform/failure_reason.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "platform/files.h"
#include "platform/test_support.h"

namespace tarvosen {

namespace {

// Compares whole texts, so a changed word in the program's messages has to be changed here too.
TEST(FailureReason, CommonErrorsInSpanishTheRestInTheSystemsWords) {
  struct Case {
    FailureReason reason;
    std::string text;
  };
  // EXDEV stands for the numbers outside the program's own table. Its expected text is built with
  // strerror, since those words differ between systems. Error 0 must give the same as an empty
  // reason.
  const Case cases[] = {
      {{}, ""},
      {system_reason(0), ""},
      {system_reason(ENOENT), "no existe"},
      {system_reason(EACCES), "permiso denegado"},
      {system_reason(ENOSPC), "el disco esta lleno"},
      {system_reason(EFBIG), "se ha pasado el limite de tamano de fichero"},
      {system_reason(ENAMETOOLONG), "el nombre es demasiado largo"},
      {system_reason(EROFS), "el sistema de ficheros es de solo lectura"},
      {system_reason(EIO), "error de entrada/salida del dispositivo"},
      {system_reason(EBUSY),
       "el fichero esta en uso o bloqueado por otro proceso"},
      {{ReasonKind::folder, 0}, "es una carpeta"},
      {{ReasonKind::unreadable, 0},
       "el fichero existe pero no se puede leer (permiso denegado)"},
      {{ReasonKind::not_regular, 0},
       "no es un fichero normal (una FIFO, un dispositivo o un socket)"},
      {{ReasonKind::no_work_file, 0},
       "no hay fichero temporal: no se ha podido crear"},
      {system_reason(EXDEV), std::string(std::strerror(EXDEV)) + " (error " +
                                 std::to_string(EXDEV) + ")"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(reason_text(c.reason), c.text) << c.reason.error;
    // A reason counts as known exactly when it has words: the first two rows have neither, the
    // others both.
    EXPECT_EQ(reason_known(c.reason), !c.text.empty()) << c.text;
  }
}

// What a failed open of a name says, told by what the name is.
TEST(FailureReason, AFailedOpenIsToldByWhatTheNameIs) {
  // Each name is first opened and must fail, and only then is its reason asked for, as a caller
  // would do.
  test_support::TempFolder folder;
  const std::string missing = (folder.path / "nada.bin").string();
  EXPECT_EQ(open_for_reading(missing), nullptr);
  EXPECT_EQ(reason_text(open_failure_reason(missing)), "no existe");
  // Here the folder of the name is missing too. The system reports that as ENOENT as well, so the
  // words are the same as for a missing file.
  const std::string inside = (folder.path / "nada/x.bin").string();
  EXPECT_EQ(open_for_reading(inside), nullptr);
  EXPECT_EQ(reason_text(open_failure_reason(inside)), "no existe");
  EXPECT_EQ(open_for_reading(folder.path.string()), nullptr);
  // The kind is compared, not the words: a system reason with EISDIR reads the same, so the text
  // could not show that the folder was recognised as such.
  EXPECT_EQ(open_failure_reason(folder.path.string()).kind, ReasonKind::folder);
}

}  // namespace

}  // namespace tarvosen
