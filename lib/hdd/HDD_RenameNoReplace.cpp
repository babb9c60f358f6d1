// Renames a file or folder without ever replacing what has the new name, in
// one step that no other process can slip into between a check and the rename.
#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include "lib/hdd/hdd.h"
#include "platform/boxfile.h"

// A hard link under the new name is made only if that name is free (link()
// never replaces, not even a dangling link); the old name is then removed.
// Folders and file systems without hard links cannot link: the new name is
// reserved by creating it (O_EXCL, which also refuses a link lying there) and
// rename() then replaces that reservation only; so is a file whose old name
// could not be removed after the link. Returns 1 when the entry now
// has the new name; 0 for empty names, a taken new name, a missing entry or a
// failed rename, the entry keeping its old name. Should the program be stopped
// between link and unlink, the file has both names and nothing is lost.
int HDD_RenameNoReplace(const char *From, const char *To) {
  if (!From || !To || !From[0] || !To[0]) return 0;

  if (BoxLink(From, To)) {
    if (BoxUnlinkMapped(From)) return 1;
    // The old name could not go: without the new one again, rename() below
    // has its turn.
    if (!BoxUnlinkMapped(To)) return 0;
  } else if (errno == EEXIST || errno == ENOENT) {
    return 0;
  }

  struct stat st;
  if (!BoxLstat(From, &st)) return 0;
  if (S_ISDIR(st.st_mode)) {
    if (!BoxMkdir(To, 0700)) return 0;
    if (BoxRename(From, To)) return 1;
    BoxRmdir(To);
    return 0;
  }
  int fd = BoxOpen(To, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW, 0600);
  if (fd < 0) return 0;
  close(fd);
  if (BoxRename(From, To)) return 1;
  BoxUnlinkMapped(To);
  return 0;
}
