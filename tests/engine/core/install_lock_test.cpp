#include "engine/core/install_lock.h"

#include <gmock/gmock.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>

#include "setupbase/io/sha256.h"
#include "setupbase/io/trust.h"
#include "tests/engine/core/logged_test.h"
#include "tests/support/process.h"

namespace {

using std::filesystem::exists;

class InstallLock : public test::LoggedTest {
 protected:
  // Root's folder outlives the test: what a test planted there, or a failed one left, goes.
  ~InstallLock() override {
    std::error_code ignored;
    std::filesystem::remove(path_, ignored);
  }

  std::string LockInPython(const std::string& afterwards) const {
    return "exec python3 -c \"import fcntl, os, time; f = open('" + path_ +
           "', 'a'); fcntl.lockf(f, fcntl.LOCK_EX | fcntl.LOCK_NB); " + afterwards +
           "\" 2>/dev/null";
  }
  bool IsFreeForOthers() const { return test::RunCommand(LockInPython("")).exit_code == 0; }

  // Root's locks are outside TEMP, in a folder that every test shares, so each test has a name of
  // its own.
  const std::string name_ = "test " + std::to_string(getpid());
  const std::string lock_folder_ = geteuid() == 0 ? "/run/pellum" : folder_.path();
  const std::string path_ =
      lock_folder_ + "/ZORIns_" + ZORInsHash::SHA256::GetHash(name_) + ".lock";
};

TEST_F(InstallLock, NamesItsFileByTheDigestOfItsName) {
  ZORInsLock lock{"abc"};
  ASSERT_TRUE(lock.Lock());
  EXPECT_TRUE(
      exists(lock_folder_ +
             "/ZORIns_ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad.lock"));
}

TEST_F(InstallLock, ExcludesOtherProcessesUntilItsLastOwnerGoes) {
  ZORInsLock owner{name_ + " other"};
  {
    ZORInsLock lock{name_};
    ASSERT_TRUE(lock.Lock());
    owner = std::move(lock);
  }
  EXPECT_FALSE(IsFreeForOthers());
  owner.Unlock();
  EXPECT_FALSE(exists(path_));
}

TEST_F(InstallLock, IsRefusedWhileAnotherProcessLives) {
  const std::string wait =
      "print(flush=True)\nwhile os.path.exists('" + folder_ / "hold'): time.sleep(0.01)";
  test::WriteFile(folder_ / "hold", "");
  FILE* const holder = popen(LockInPython(wait).c_str(), "r");
  ASSERT_EQ(fgetc(holder), '\n');
  ZORInsLock busy{name_};
  EXPECT_FALSE(busy.Lock());
  EXPECT_TRUE(busy.IsBusy());
  EXPECT_TRUE(exists(path_));

  std::filesystem::remove(folder_ / "hold");
  pclose(holder);
  EXPECT_TRUE(ZORInsLock{name_}.Lock());
}

TEST_F(InstallLock, NeverFollowsALink) {
  std::filesystem::create_symlink(folder_ / "victim", path_);
  EXPECT_FALSE(ZORInsLock{name_}.Lock());
  EXPECT_FALSE(exists(folder_ / "victim"));
  EXPECT_EQ(ReadLog("Errors.log"), "Refusing the lock file " + path_ + ": it is a link\n");
}

TEST_F(InstallLock, RefusesAFileOrFolderThatOthersCouldChange) {
  test::WriteFile(path_, "");
  if (geteuid() == 0) {
    ASSERT_EQ(chown(path_.c_str(), 65534, 65534), 0);
    EXPECT_FALSE(ZORInsLock{name_}.Lock());
    EXPECT_EQ(ReadLog("Errors.log"), "Refusing the lock file " + path_ + ": it belongs to " +
                                         ZORInsIO::DescribeUser(65534) + "\n");
    std::filesystem::remove(path_);
    // Root's own folder is no other user's to open to others.
    const struct stat folder = [&] {
      struct stat status {};
      stat(lock_folder_.c_str(), &status);
      return status;
    }();
    EXPECT_EQ(folder.st_uid, 0u);
    EXPECT_EQ(folder.st_mode & 07777, 0700u);
    return;
  }
  std::filesystem::remove(path_);
  ASSERT_EQ(chmod(folder_.path().c_str(), 0777), 0);
  ZORInsLock refused{name_};
  EXPECT_FALSE(refused.Lock());
  EXPECT_FALSE(refused.IsBusy());
  EXPECT_THAT(ReadLog("Errors.log"),
              testing::EndsWith(": it lies in a folder that may be changed by other users\n"));
  ASSERT_EQ(chmod(folder_.path().c_str(), 0700), 0);
  EXPECT_TRUE(ZORInsLock{name_}.Lock());
}

}  // namespace
