/*
 * Records the running executable's full path in the data folder's file "host", silently doing
 * nothing when that path is unknown.
 */
#include "app/start_note.hpp"

#include "base/app_dirs.hpp"
#include "base/private_files.hpp"

namespace lt {

void note_start_command(const std::filesystem::path& data_dir) {
  const Result<std::filesystem::path> exe = executable_path();
  if (!exe)
    return;
  (void)replace_private_file(data_dir / "host", exe->string() + '\n', Durability::Plain);
}

} // namespace lt
