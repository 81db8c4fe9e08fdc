// What some tests need of the machine and a bare root file system may lack, such as a chroot made
// by debootstrap. A test asserts it first, so that its failure names what is missing.
#pragma once

#include <gtest/gtest.h>

#include <string>

namespace test {

// Whether `host` resolves to the loopback interface: "localhost" needs /etc/hosts.
testing::AssertionResult ResolvesToLoopback(const std::string& host);

// Whether this process may make files in /dev/shm, as every user may in a booted system.
testing::AssertionResult SharedMemoryIsWritable();

}  // namespace test
