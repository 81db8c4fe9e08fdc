#include "engine/vocabulary/file_mode.h"

#include <sys/stat.h>

const char* UnsafeModeReason(unsigned bits) {
  if ((bits & (S_ISUID | S_ISGID)) != 0 && (bits & (S_IWGRP | S_IWOTH)) != 0) {
    return "lets other users change a set-id file";
  }
  if ((bits & S_IWOTH) != 0) return "lets every user change the file";
  return nullptr;
}
