// CopyDirAction, CreateDirAction and DeleteFileAction. Their paths may point anywhere.
#pragma once

#include <cstdint>

#include "engine/actions/action.h"

// Copies the file `source` to `dest` when `type` is "file", and otherwise the content of a folder.
class ZORInsActionCopyDir final : public ZORInsAction {
 public:
  enum ErrorNumber { kBadCopyMode = 1, kSourceNotFound };
  static constexpr ActionErrorKey kErrorKeys[] = {{kBadCopyMode, "BadCopyMode"},
                                                  {kSourceNotFound, "SourceNotFound"}};

  using ZORInsAction::ZORInsAction;

 private:
  ResultCode DoExecute() override;
  std::int64_t GetDefaultDuration() const override { return DurationByDiskSpace(); }
};

// Creates `path`, or else `name` under the folder of the variable `targetDir`.
class ZORInsActionCreateDir final : public ZORInsAction {
 public:
  enum ErrorNumber { kEmptyString = 1, kDirIsFile, kExistsAlready };
  static constexpr ActionErrorKey kErrorKeys[] = {
      {kEmptyString, "EmptyString"}, {kDirIsFile, "DirIsFile"}, {kExistsAlready, "AlreadyExists"}};

  using ZORInsAction::ZORInsAction;

 private:
  ResultCode DoExecute() override;
};

// Deletes the file or the whole folder, as `type` says, that CreateDirAction's attributes name.
class ZORInsActionDeleteFile final : public ZORInsAction {
 public:
  enum ErrorNumber { kPathDoesNotExist = 1, kTypeMismatch };
  static constexpr ActionErrorKey kErrorKeys[] = {{kPathDoesNotExist, "PathDoesNotExist"},
                                                  {kTypeMismatch, "TypeMismatch"}};

  using ZORInsAction::ZORInsAction;

 private:
  ResultCode DoExecute() override;
};
