// The walk through a folder that is added to a bundle.
#pragma once

#include <functional>
#include <optional>

#include "bundles/writer/admission.h"
#include "platform/descriptors/file_descriptor.h"
#include "system/paths/errors.h"
#include "system/paths/path.h"
#include "system/result.h"

// What the walk found at one item. Steps come in the order of a walk on one thread: a folder's
// items in listing order, the items of a folder below it where that folder stands.
struct TreeWalkStep {
  ZORSysPath item;
  // kOk for a file that the admission took, with its verdict; kBundleFileExcluded for one that it
  // left out; otherwise a failure of the item.
  HRESULT result = kOk;
  // Whether a failure is to be reported with `item`. A name that the listing could not give is not.
  bool report = true;
  Admission::Verdict verdict;
  // What the walk's thread noted behind a failure, for the thread that reports it.
  std::optional<ZORSysFailure> failure;
};

struct TreeWalkOptions {
  bool recursive = true;
  const FileIdentity* left_out = nullptr;  // A file that is not even looked at.
};

// Goes through `folder` and, when asked, all below it: links are followed, except those that dangle
// or lead back to a folder on the way. The listing, the looks at each item and the admission's
// verdicts happen on a thread of their own, a bounded number of steps ahead of `take`, which runs
// on the calling thread, one step at a time and in order. Without a thread, all of it runs on the
// calling thread. What `take` throws stops the walk and is thrown again, as is what the walk
// throws.
void WalkTree(const ZORSysPath& folder, const TreeWalkOptions& options, const Admission& admission,
              const std::function<void(TreeWalkStep&)>& take);
