// Echo of text to the network console.
#include "lib/trace/trace.h"

#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <string.h>
#include <unistd.h>

#include "lib/trace/trace_impl.h"
#include "platform/boxpath.h"

// Tries "/dev/pts/0" to "/dev/pts/19" (through the box-path mapping) and
// writes Text with its terminating zero byte to the first that opens for
// reading and writing; the text is dropped when none opens or Text is null.
// Appending keeps earlier lines when the console is a plain capture file.
void PrintNet(const char *Text) {
  if (!Text || LogSilent) return;
  for (int i = 0; i < PRINTNET_MAX_DEVICES; i++) {
    char device[32];
    char host[HOST_PATH_SIZE];
    snprintf(device, sizeof device, "/dev/pts/%d", i);
    if (!TraceHostPath(device, host, sizeof host)) return;
    int fd = open(host, O_RDWR | O_NOCTTY | O_APPEND | O_CLOEXEC);
    if (fd < 0) continue;
    const char *p = Text;
    size_t left = strlen(Text) + 1;
    while (left > 0) {
      ssize_t n = write(fd, p, left);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) break;
      p += n;
      left -= (size_t)n;
    }
    close(fd);
    return;
  }
}
