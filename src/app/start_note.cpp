#include "app/start_note.hpp"

#include "base/app_dirs.hpp"
#include "base/private_files.hpp"

namespace lt {

void note_start_command(const std::filesystem::path& data_dir) {
  const Result<std::filesystem::path> exe = executable_path();
  if (!exe)
    return;
  const std::filesystem::path note = data_dir / "host";
  remove_leftover_temps(note); // of a host that ended in the middle of writing it
  (void)replace_private_file(note, exe->string() + '\n', Durability::Plain);
}

} // namespace lt
