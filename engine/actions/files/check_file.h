// CheckFileAction, and the test of a path that it shares with the path panel.
#pragma once

#include <string>
#include <string_view>

#include "engine/actions/action.h"

// The tests that a path panel or a CheckFileAction may ask for, besides none.
inline constexpr std::string_view kPathChecks[] = {
    "exist",    "existAndReadable",     "existAndWritable",
    "notExist", "notExistAndCreatable", "existOrCreatable"};

class ZORInsActionCheckFile final : public ZORInsAction {
 public:
  enum ErrorNumber {
    kInvalidPath = 1,
    kFileNotCreatable,
    kDirNotCreatable,
    kUnknownVar,
    kUnknownVarRef
  };
  static constexpr ActionErrorKey kErrorKeys[] = {{kInvalidPath, "InvalidPath"},
                                                  {kFileNotCreatable, "FileNotCreatable"},
                                                  {kDirNotCreatable, "DirNotCreatable"},
                                                  {kUnknownVar, "UnknownVar"},
                                                  {kUnknownVarRef, "UnknownVarRef"}};

  using ZORInsAction::ZORInsAction;

  // `type` is "file", "dir", or anything else for either. `check` is "exist", "existAndReadable",
  // "existAndWritable", "notExist", "notExistAndCreatable", "existOrCreatable", or empty for the
  // syntax alone. The reasons for a false answer are on the error queue.
  static bool CheckPath(const std::string& path, const std::string& type, const std::string& check,
                        bool refuse_spaces);

 private:
  ResultCode DoExecute() override;
  std::string DescribeFailure(const std::string& path) const;
};
