// The memory file system under the functions of platform/files.h: what the
// program sees of a full disk, a failing write, a read-only file system,
// unwritable files and folders, and a FIFO.
#include "platform/memory_file_system.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "platform/file_system.h"
#include "platform/files.h"
#include "platform/files_replacement.h"

namespace tarvosen {

namespace {

class MemoryFileSystemTest : public ::testing::Test {
 protected:
  // Writes text to a file opened for writing and closes it; true when every
  // byte reached it.
  bool write_whole(const std::string& name, const std::string& text) {
    FileHandle file(open_for_writing(name));
    if (file == nullptr) return false;
    const bool written = write_fully(file.get(), text.data(), text.size());
    return close_handle(file) && written;
  }

  MemoryFileSystem memory_;
  ScopedFileSystem in_place_{memory_};
};

TEST_F(MemoryFileSystemTest, FilesAreReadWrittenSoughtAndListed) {
  put_folder(memory_, "carpeta");
  ASSERT_TRUE(write_whole("carpeta/a.bin", std::string(100000, 'a')));
  EXPECT_EQ(named_file_size("carpeta/a.bin"), 100000);

  FileHandle file(open_existing_for_update("./carpeta/a.bin"));
  ASSERT_NE(file.get(), nullptr);
  EXPECT_EQ(file_length(file.get()), 100000);
  ASSERT_TRUE(seek_file(file.get(), 99998));
  ASSERT_TRUE(write_fully(file.get(), "xyz", 3));
  ASSERT_TRUE(sync_to_device(file.get()));
  ASSERT_TRUE(seek_file(file.get(), 99997));
  char tail[8] = {};
  EXPECT_EQ(read_fully(file.get(), tail, sizeof tail), 4u);
  EXPECT_EQ(std::string(tail, 4), "axyz");
  ASSERT_TRUE(truncate_open_file(file.get()));
  EXPECT_TRUE(close_handle(file));
  EXPECT_EQ(file_content(memory_, "carpeta/a.bin"), "");

  EXPECT_EQ(create_exclusive("carpeta/a.bin"), nullptr);
  EXPECT_EQ(errno, EEXIST);
  EXPECT_EQ(open_for_reading("carpeta/b.bin"), nullptr);
  EXPECT_EQ(open_for_writing("otra/b.bin"), nullptr);  // no such folder
  EXPECT_TRUE(touch_file("carpeta/b.bin"));
  std::vector<std::string> names;
  ASSERT_TRUE(list_folder("carpeta", names));
  EXPECT_EQ(names, (std::vector<std::string>{"a.bin", "b.bin"}));
  EXPECT_TRUE(same_file("carpeta/a.bin", "carpeta/../carpeta/a.bin"));
  EXPECT_FALSE(same_file("carpeta/a.bin", "carpeta/b.bin"));
  EXPECT_TRUE(delete_file("carpeta/b.bin"));
  EXPECT_FALSE(file_exists("carpeta/b.bin"));
  EXPECT_FALSE(delete_file("carpeta"));
  EXPECT_TRUE(is_regular_file("carpeta/a.bin"));
  EXPECT_FALSE(is_regular_file("carpeta"));
  EXPECT_TRUE(file_exists("carpeta"));
}

// A disk that holds only so many bytes takes what fits of a write, then
// refuses the rest, as a real one does; overwriting in place needs no room.
TEST_F(MemoryFileSystemTest, AFullDiskTakesWhatFits) {
  memory_.capacity = 5000;
  put_file(memory_, "lleno.bin", std::string(3000, 'x'));
  FileHandle file(open_for_writing("nuevo.bin"));
  ASSERT_NE(file.get(), nullptr);
  // The stream may hold some of it until closed: the refusal shows there.
  const bool written =
      write_fully(file.get(), std::string(10000, 'y').data(), 10000);
  EXPECT_FALSE(close_handle(file) && written);
  EXPECT_EQ(file_content(memory_, "nuevo.bin"), std::string(2000, 'y'));
  EXPECT_EQ(bytes_held(memory_), 5000);

  file.reset(open_existing_for_update("lleno.bin"));
  ASSERT_NE(file.get(), nullptr);
  EXPECT_TRUE(write_fully(file.get(), std::string(3000, 'z').data(), 3000));
  EXPECT_TRUE(sync_to_device(file.get()));
  EXPECT_TRUE(close_handle(file));
  EXPECT_EQ(file_content(memory_, "lleno.bin"), std::string(3000, 'z'));
  // One more byte anywhere does not fit.
  EXPECT_FALSE(write_whole("uno.bin", "1"));
  EXPECT_EQ(file_content(memory_, "uno.bin"), "");
}

TEST_F(MemoryFileSystemTest, WritesFailFromTheNthOn) {
  memory_.failing_write = 2;
  FileHandle file(open_for_writing("a.bin"));
  ASSERT_NE(file.get(), nullptr);
  const std::string block(1 << 16, 'b');
  EXPECT_TRUE(write_fully(file.get(), block.data(), block.size()));
  EXPECT_TRUE(sync_to_device(file.get()));
  EXPECT_FALSE(write_fully(file.get(), block.data(), block.size()) &&
               sync_to_device(file.get()));
  file.reset();
  EXPECT_EQ(file_content(memory_, "a.bin")->size(), block.size());
  EXPECT_GE(memory_.writes, 2);
}

// Nothing may change on a read-only file system, nor in a folder or file
// that may not be written; reading still works.
TEST_F(MemoryFileSystemTest, WhatMayNotBeWrittenIsRefused) {
  put_file(memory_, "libro.tvk", "contenido");
  put_folder(memory_, "cerrada", false);
  put_file(memory_, "cerrada/dentro.bin", "dentro");
  put_file(memory_, "fijo.bin", "fijo", false);
  const auto refused_everywhere = [&](const char* name) {
    EXPECT_EQ(open_for_writing(name), nullptr) << name;
    EXPECT_EQ(open_existing_for_update(name), nullptr) << name;
    EXPECT_FALSE(exists_writable(name)) << name;
  };
  refused_everywhere("fijo.bin");
  EXPECT_EQ(open_for_writing("cerrada/nuevo.bin"), nullptr);
  EXPECT_FALSE(delete_file("cerrada/dentro.bin"));
  EXPECT_TRUE(exists_writable("cerrada/dentro.bin"));  // the file itself may be

  memory_.read_only = true;
  refused_everywhere("libro.tvk");
  EXPECT_EQ(errno, EROFS);
  EXPECT_FALSE(touch_file("nuevo.bin"));
  EXPECT_FALSE(delete_file("libro.tvk"));
  Replacement replacement;
  EXPECT_EQ(begin_replacement("libro.tvk", replacement), nullptr);
  FileHandle file(open_for_reading("libro.tvk"));
  ASSERT_NE(file.get(), nullptr);
  char text[16] = {};
  EXPECT_EQ(read_fully(file.get(), text, sizeof text), 9u);
  file.reset();
  EXPECT_EQ(file_content(memory_, "libro.tvk"), "contenido");
  EXPECT_EQ(memory_.entries.size(), 4u);
}

// A FIFO is never read as a file; written, it takes every byte.
TEST_F(MemoryFileSystemTest, AFifoTakesWritesAndIsNotRead) {
  put_fifo(memory_, "tubo");
  EXPECT_EQ(open_for_reading("tubo"), nullptr);
  EXPECT_EQ(open_regular_for_update("tubo"), nullptr);
  EXPECT_FALSE(is_regular_file("tubo"));
  EXPECT_TRUE(file_exists("tubo"));
  EXPECT_TRUE(write_whole("tubo", std::string(5000, 'f')));
  EXPECT_EQ(bytes_held(memory_), 0);
  // A FIFO is never replaced nor opened as a destination (it could block).
  Replacement replacement;
  EXPECT_EQ(begin_replacement("tubo", replacement), nullptr);
  EXPECT_EQ(replacement.problem, DestinationProblem::not_regular);
  EXPECT_EQ(destination_problem("tubo"), DestinationProblem::not_regular);
  EXPECT_EQ(memory_.entries.size(), 1u);
}

// A replacement is written under a temporary name and renamed over the
// target only when finished; given up, it leaves the target as it was.
TEST_F(MemoryFileSystemTest, ReplacementsRenameOverTheTarget) {
  put_file(memory_, "destino.bin", "antes", false);
  Replacement refused;
  EXPECT_EQ(begin_replacement("destino.bin", refused), nullptr);

  put_file(memory_, "destino.bin", "antes");
  Replacement replacement;
  std::FILE* file = begin_replacement("destino.bin", replacement);
  ASSERT_NE(file, nullptr);
  ASSERT_TRUE(write_fully(file, "despues", 7));
  EXPECT_EQ(memory_.entries.size(), 2u);
  EXPECT_TRUE(finish_replacement(replacement));
  EXPECT_EQ(file_content(memory_, "destino.bin"), "despues");
  EXPECT_EQ(memory_.entries.size(), 1u);

  memory_.capacity = bytes_held(memory_) + 3;
  file = begin_replacement("destino.bin", replacement);
  ASSERT_NE(file, nullptr);
  EXPECT_FALSE(write_fully(file, "mucho mas largo", 15) &&
               std::fflush(file) == 0);
  abandon_replacement(replacement);
  EXPECT_EQ(file_content(memory_, "destino.bin"), "despues");
  EXPECT_EQ(memory_.entries.size(), 1u);
}

// A replacement given up is overwritten before it is cut and deleted; when
// the overwrite cannot reach the device (one failing write), the file is
// not cut at all: a cut would free blocks that still hold what it held.
TEST_F(MemoryFileSystemTest, AnAbandonedReplacementIsCutOnlyOnceOverwritten) {
  for (const bool failing : {false, true}) {
    clear_memory_file_system(memory_);
    put_file(memory_, "destino.bin", "antes");
    Replacement replacement;
    std::FILE* file = begin_replacement("destino.bin", replacement);
    ASSERT_NE(file, nullptr);
    ASSERT_TRUE(write_fully(file, "secreto", 7));
    ASSERT_TRUE(sync_to_device(file));
    if (failing)
      memory_.failing_write = memory_.failing_last = memory_.writes + 1;
    abandon_replacement(replacement);
    EXPECT_EQ(file_content(memory_, "destino.bin"), "antes") << failing;
    EXPECT_EQ(memory_.entries.size(), 1u) << failing;
    EXPECT_EQ(memory_.cut_away.find_first_not_of('0'), std::string::npos)
        << failing << " " << memory_.cut_away;
    EXPECT_EQ(memory_.cut_away.empty(), failing) << failing;
  }
}

// A crash keeps a file's content as its last sync left it, and the names
// of a folder as its last sync saw them; what a test put is there at once.
TEST_F(MemoryFileSystemTest, ACrashKeepsWhatReachedTheDevice) {
  using Files = std::map<std::string, std::string>;
  put_folder(memory_, "carpeta");
  put_file(memory_, "carpeta/a.bin", "viejo");
  put_file(memory_, "b.bin", "bbb");
  EXPECT_EQ(durable_files(memory_),
            (Files{{"b.bin", "bbb"}, {"carpeta/a.bin", "viejo"}}));

  FileHandle file(open_existing_for_update("carpeta/a.bin"));
  ASSERT_NE(file.get(), nullptr);
  ASSERT_TRUE(write_fully(file.get(), "NUEVO", 5));
  ASSERT_EQ(std::fflush(file.get()), 0);  // in the file, not on the device
  EXPECT_EQ(durable_files(memory_).at("carpeta/a.bin"), "viejo");
  ASSERT_TRUE(sync_to_device(file.get()));
  ASSERT_TRUE(write_fully(file.get(), "++", 2));  // after the sync: lost
  EXPECT_TRUE(close_handle(file));
  EXPECT_EQ(durable_files(memory_).at("carpeta/a.bin"), "NUEVO");

  // Made, renamed and deleted names wait for their folder's sync.
  ASSERT_TRUE(write_whole("carpeta/c.bin", "ccc"));
  file.reset(open_existing_for_update("carpeta/c.bin"));
  ASSERT_TRUE(sync_to_device(file.get()));
  file.reset();
  ASSERT_TRUE(current_file_system().rename("carpeta/c.bin", "carpeta/d.bin"));
  ASSERT_TRUE(delete_file("b.bin"));
  const Files before_folder_sync = {{"b.bin", "bbb"},
                                    {"carpeta/a.bin", "NUEVO"}};
  EXPECT_EQ(durable_files(memory_), before_folder_sync);
  current_file_system().sync_folder("carpeta");
  const Files after_folder_sync = {
      {"b.bin", "bbb"}, {"carpeta/a.bin", "NUEVO"}, {"carpeta/d.bin", "ccc"}};
  EXPECT_EQ(durable_files(memory_), after_folder_sync);
  // A file made and written but never synced is named empty.
  ASSERT_TRUE(write_whole("carpeta/e.bin", "eee"));
  current_file_system().sync_folder("carpeta");
  EXPECT_EQ(durable_files(memory_).at("carpeta/e.bin"), "");

  crash(memory_);
  EXPECT_EQ(file_content(memory_, "carpeta/a.bin"), "NUEVO");
  EXPECT_EQ(file_content(memory_, "b.bin"), "bbb");  // its deletion is lost
  EXPECT_EQ(file_content(memory_, "carpeta/d.bin"), "ccc");
  EXPECT_EQ(file_content(memory_, "carpeta/e.bin"), "");
  EXPECT_TRUE(file_exists("carpeta"));  // folders stay
}

// Every way out of a replacement closes what it opened: the temporary
// file and, where the replaced file is cleared, that file too.
TEST_F(MemoryFileSystemTest, EveryWayOutOfAReplacementClosesItsFiles) {
  struct Case {
    const char* what;
    bool clear;
    bool second_name;
    std::int64_t failing_write;
    bool folder_closes;
    bool finish;
    const char* after;
  };
  const Case cases[] = {
      {"finished", false, false, 0, false, true, "despues"},
      {"finished, cleared", true, false, 0, false, true, "despues"},
      {"finished, another name", true, true, 0, false, true, "despues"},
      {"failing write", true, false, 1, false, true, "antes"},
      {"rename refused", true, false, 0, true, true, "antes"},
      {"abandoned", true, false, 0, false, false, "antes"},
  };
  for (const Case& c : cases) {
    clear_memory_file_system(memory_);
    put_folder(memory_, "carpeta");
    put_file(memory_, "carpeta/destino.bin", "antes");
    if (c.second_name) {
      ASSERT_TRUE(
          put_hard_link(memory_, "carpeta/otro.bin", "carpeta/destino.bin"));
    }
    const std::size_t open_before = open_stream_count(memory_);
    Replacement replacement;
    std::FILE* file = begin_replacement("carpeta/destino.bin", replacement);
    ASSERT_NE(file, nullptr) << c.what;
    memory_.failing_write = c.failing_write;
    (void)write_fully(file, "despues", 7);
    if (c.folder_closes) memory_.entries.at("carpeta").writable = false;
    replacement.clear_replaced = c.clear;
    if (c.finish) {
      const bool put_in_place = c.after == std::string("despues");
      EXPECT_EQ(finish_replacement(replacement), put_in_place) << c.what;
    } else {
      abandon_replacement(replacement);
    }
    EXPECT_EQ(open_stream_count(memory_), open_before) << c.what;
    EXPECT_EQ(replacement.file, nullptr) << c.what;
    EXPECT_EQ(file_content(memory_, "carpeta/destino.bin"), c.after) << c.what;
  }
}

// The crash point records what a crash after that step would leave, and
// the program goes on: the disk itself is untouched by it.
TEST_F(MemoryFileSystemTest, ACrashPointRecordsTheDeviceAfterItsStep) {
  put_file(memory_, "a.bin", "viejo");
  // The creation, the stream's write at the sync, the sync, the rename.
  memory_.crash_step = 4;
  FileHandle file(open_for_writing("n.bin"));
  ASSERT_NE(file.get(), nullptr);
  ASSERT_TRUE(write_fully(file.get(), "nuevo", 5));
  EXPECT_FALSE(memory_.crash_image);
  ASSERT_TRUE(sync_to_device(file.get()));
  EXPECT_FALSE(memory_.crash_image);
  EXPECT_EQ(memory_.steps, 3);
  file.reset();
  ASSERT_TRUE(current_file_system().rename("n.bin", "a.bin"));
  // The rename waits for the folder's sync.
  ASSERT_TRUE(memory_.crash_image);
  EXPECT_EQ(*memory_.crash_image,
            (std::map<std::string, std::string>{{"a.bin", "viejo"}}));
  EXPECT_EQ(memory_.steps, 4);
  EXPECT_EQ(file_content(memory_, "a.bin"), "nuevo");
}

// A cut frees blocks that still hold what the device has of them: the
// bytes of the last sync and of every write not synced since (the system
// may have written any back), never only what the cache holds now. An
// overwrite reaches those blocks only once it is synced.
TEST_F(MemoryFileSystemTest, ACutKeepsWhatTheDeviceMayHoldOfItsRange) {
  struct Case {
    const char* what;
    bool sync_first_write;
    bool sync_overwrite;
    std::string cut_away;
  };
  const Case cases[] = {
      {"overwrite synced", false, true, "0000"},
      {"overwrite not synced", true, false, "efgh0000"},
      {"nothing synced", false, false, "efgh0000"},
  };
  for (const Case& c : cases) {
    clear_memory_file_system(memory_);
    put_folder(memory_, "carpeta");
    ASSERT_TRUE(write_whole("carpeta/a.bin", "abcdefgh")) << c.what;
    FileHandle file(open_existing_for_update("carpeta/a.bin"));
    ASSERT_NE(file.get(), nullptr);
    if (c.sync_first_write) {
      ASSERT_TRUE(sync_to_device(file.get()));
    }
    ASSERT_TRUE(seek_file(file.get(), 4));
    ASSERT_TRUE(write_fully(file.get(), "0000", 4));
    ASSERT_EQ(std::fflush(file.get()), 0);
    if (c.sync_overwrite) {
      ASSERT_TRUE(sync_to_device(file.get()));
    }
    ASSERT_TRUE(current_file_system().truncate(file.get(), 4));
    file.reset();
    EXPECT_EQ(memory_.cut_away, c.cut_away) << c.what;
    EXPECT_EQ(file_content(memory_, "carpeta/a.bin"), "abcd") << c.what;
  }
}

// The cut of platform/files.h overwrites the tail with '0' and makes that
// reach the device first: the blocks it frees hold nothing else, whether
// the tail was synced before or is still in the cache.
TEST_F(MemoryFileSystemTest, ACutFileLeavesOnlyZerosInTheBlocksItFrees) {
  for (const bool synced : {false, true}) {
    clear_memory_file_system(memory_);
    put_file(memory_, "a.bin", "antes del corte, tambien");
    FileHandle file(open_existing_for_update("a.bin"));
    ASSERT_NE(file.get(), nullptr);
    ASSERT_TRUE(write_fully(file.get(), "escrito de nuevo", 16));
    if (synced) {
      ASSERT_TRUE(sync_to_device(file.get()));
    }
    ASSERT_TRUE(cut_open_file(file.get(), 5));
    file.reset();
    EXPECT_EQ(file_content(memory_, "a.bin"), "escri") << synced;
    EXPECT_FALSE(memory_.cut_away.empty()) << synced;
    EXPECT_EQ(memory_.cut_away.find_first_not_of('0'), std::string::npos)
        << synced << ": " << memory_.cut_away;
  }
}

// A crash may keep the changes not synced: none, all (what the cache
// held), or each on its own by a draw, some draws keeping a change that
// came after one they drop.
TEST_F(MemoryFileSystemTest, ACrashMayKeepEachChangeNotSynced) {
  using Files = std::map<std::string, std::string>;
  const auto lay_out = [&] {
    clear_memory_file_system(memory_);
    put_file(memory_, "a.bin", "........");
    FileHandle file(open_existing_for_update("a.bin"));
    ASSERT_NE(file.get(), nullptr);
    for (int k = 0; k < 4; ++k) {
      ASSERT_EQ(current_file_system().write_at(file.get(), 2 * k, "xy", 2), 2);
    }
    ASSERT_TRUE(current_file_system().truncate(file.get(), 6));
  };
  lay_out();
  EXPECT_EQ(durable_files(memory_), (Files{{"a.bin", "........"}}));
  memory_.crash_keeps = UnsyncedKept::all;
  EXPECT_EQ(durable_files(memory_), (Files{{"a.bin", "xyxyxy"}}));
  std::map<std::string, int> seen;
  bool later_kept_over_earlier_dropped = false;
  for (std::uint64_t draw = 1; draw <= 64; ++draw) {
    lay_out();
    memory_.crash_keeps = UnsyncedKept::drawn;
    memory_.crash_draw = draw;
    const std::string left = durable_files(memory_).at("a.bin");
    ++seen[left];
    // The first write dropped, the second kept.
    later_kept_over_earlier_dropped =
        later_kept_over_earlier_dropped || left.rfind("..xy", 0) == 0;
    crash(memory_);
    EXPECT_EQ(file_content(memory_, "a.bin"), left) << draw;
  }
  EXPECT_GT(seen.size(), 4u);
  EXPECT_TRUE(later_kept_over_earlier_dropped);
}

// The scope's memory is what the files see while it lives, and the platform's
// own file system is back once it ends, whatever the memory held.
TEST(ScopedFileSystemTest, PutsTheMemoryInPlaceAndThePlatformsBack) {
  {
    MemoryFileSystem memory;
    const ScopedFileSystem in_place(memory);
    EXPECT_NE(&current_file_system(), &platform_file_system());
    put_file(memory, "solo_en_memoria.bin", "abc");
    EXPECT_EQ(named_file_size("solo_en_memoria.bin"), 3);
  }
  EXPECT_EQ(&current_file_system(), &platform_file_system());
  EXPECT_FALSE(file_exists("solo_en_memoria.bin"));
}

// A positioned write is one write of the counted ones and meets every
// fault a stream's write meets: the failing writes, a torn one (half of it
// stored) and a full disk (what fits stored). The count tells how much.
TEST_F(MemoryFileSystemTest, AWriteAtAnOffsetIsOneCountedWrite) {
  struct Case {
    const char* what;
    std::int64_t failing_write, torn_write, room;
    std::int64_t put;
    std::string after;
  };
  const Case cases[] = {
      {"whole", 0, 0, -1, 6, "abcXYZUVWjkl"},
      {"past the end", 0, 0, -1, 6, ""},
      {"failing", 1, 0, -1, -1, "abcdefghijkl"},
      {"torn", 0, 1, -1, -1, "abcXYZghijkl"},
      {"full disk", 0, 0, 2, 5, ""},
  };
  for (const Case& c : cases) {
    clear_memory_file_system(memory_);
    put_file(memory_, "f.bin", "abcdefghijkl");
    memory_.failing_write = c.failing_write;
    memory_.torn_write = c.torn_write;
    if (c.room >= 0) memory_.capacity = bytes_held(memory_) + c.room;
    FileHandle file(open_existing_for_update("f.bin"));
    ASSERT_NE(file.get(), nullptr);
    const bool past_end = c.after.empty();
    const std::int64_t offset = past_end ? 9 : 3;
    EXPECT_EQ(current_file_system().write_at(file.get(), offset, "XYZUVW", 6),
              c.put)
        << c.what;
    EXPECT_EQ(memory_.writes, 1) << c.what;
    EXPECT_EQ(current_file_system().tell(file.get()), 0) << c.what;
    file.reset();
    const std::string expected =
        !past_end ? c.after
                  : "abcdefghi" + std::string("XYZUVW").substr(
                                      0, static_cast<std::size_t>(c.put));
    EXPECT_EQ(file_content(memory_, "f.bin"), expected) << c.what;
  }
}

}  // namespace

}  // namespace tarvosen
