#include "engine/core/ui/communication.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <boost/interprocess/managed_shared_memory.hpp>
#include <cstdlib>
#include <iostream>

#include "engine/core/ui/progress_bar.h"
#include "tests/support/machine.h"

namespace {

TEST(Progress, AnActionContributesExactlyWhatItAnnounced) {
  auto& cells = ZORInsCommunication::GetInstance();
  EXPECT_EQ(cells.GetArchiveBuffer(), nullptr);
  ZORInsProgressBar::NewProgressBar(4000, 40);
  const auto bar = ZORInsProgressBar::GetProgressBar();
  const auto run = [&](int reported_twice) {
    cells.BeginAction(1000, 10);
    for (int i = 0; i < 2; ++i) {
      cells.AddDuration(reported_twice * 100);
      cells.AddDiskSpace(reported_twice);
    }
  };
  const auto done = [&] { return std::pair{bar->GetProgress(), bar->GetInstalledSizeCurrent()}; };

  run(6);
  EXPECT_EQ(done(), std::pair(25L, 10UL));
  cells.EndAction(true);
  run(2);
  EXPECT_EQ(done(), std::pair(35L, 14UL));
  cells.EndAction(false);
  EXPECT_EQ(done(), std::pair(25L, 10UL));
  run(2);
  cells.EndAction(true);
  EXPECT_EQ(done(), std::pair(50L, 20UL));

  ZORInsProgressBar::NewProgressBar(0, 0);
  EXPECT_EQ(ZORInsProgressBar::GetProgressBar()->GetProgress(), 0);
}

TEST(Progress, SizesChangeUnitOnlyAboveTheirLimit) {
  const std::pair<std::uint64_t, const char*> cases[] = {
      {1024, "1024 bytes"}, {1025, "1 KB"}, {1 << 20, "1024 KB"}, {(1 << 20) + 1, "1 MB"}};
  for (const auto& [size, text] : cases) EXPECT_EQ(ZORInsProgressBar::ToReadableSize(size), text);
}

// Ends the process, since only that removes the segment.
[[noreturn]] void ActAsPeer(const std::string& segment_name) {
  auto& cells = ZORInsCommunication::GetInstance();
  cells.BeginAction(0, 10);
  cells.AddDiskSpace(7);

  namespace ipc = boost::interprocess;
  ipc::managed_shared_memory peer{ipc::open_only, segment_name.c_str()};
  *peer.find<std::atomic<bool>>("_ExitInstaller").first = true;
  struct stat status {};
  stat(("/dev/shm/" + segment_name).c_str(), &status);
  std::cerr << "mode " << std::oct << (status.st_mode & ACCESSPERMS) << std::dec << " exit "
            << cells.GetExitInstaller() << " space "
            << *peer.find<std::atomic<std::uint64_t>>("_DiskSpace").first << " buffer "
            << peer.find<char>("_ArchiveBuffer").second;
  std::exit(0);
}

TEST(Progress, IsSharedThroughAPrivateSegmentThatGoesWithTheProcess) {
  ASSERT_TRUE(test::SharedMemoryIsWritable());
  const std::string name = "pellum-test-" + std::to_string(getpid());
  setenv("ZORInstallerPipeName", name.c_str(), 1);
  EXPECT_EXIT(ActAsPeer(name + "_SharedMemory"), testing::ExitedWithCode(0),
              "mode 600 exit 1 space 7 buffer 262144");
  EXPECT_NE(access(("/dev/shm/" + name + "_SharedMemory").c_str(), F_OK), 0);
}

TEST(Progress, RefusesASegmentThatOthersMayWrite) {
  ASSERT_TRUE(test::SharedMemoryIsWritable());
  namespace ipc = boost::interprocess;
  const std::string name = "pellum-planted-" + std::to_string(getpid());
  const std::string segment_name = name + "_SharedMemory";
  const ipc::managed_shared_memory planted{ipc::create_only, segment_name.c_str(), 1 << 16, nullptr,
                                           ipc::permissions{0666}};
  setenv("ZORInstallerPipeName", name.c_str(), 1);
  EXPECT_EXIT(
      {
        try {
          ZORInsCommunication::GetInstance();
        } catch (const std::exception& error) {
          std::cerr << error.what();
          std::exit(0);
        }
        std::exit(1);
      },
      testing::ExitedWithCode(0), "/dev/shm/" + segment_name + " may be changed by other users");
  unsetenv("ZORInstallerPipeName");
  ipc::shared_memory_object::remove(segment_name.c_str());
}

}  // namespace
