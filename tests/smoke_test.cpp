/*
 * Checks that lt::Result holds either a value or an Error and reports which.
 */
#include <gtest/gtest.h>

#include "base/result.hpp"

TEST(Result, CarriesValueOrError) {
  lt::Result<int> good = 3;
  lt::Result<int> bad = lt::Error{"kaputt"};
  EXPECT_TRUE(good.ok());
  EXPECT_EQ(*good, 3);
  EXPECT_FALSE(bad.ok());
  EXPECT_EQ(bad.error(), "kaputt");
}
