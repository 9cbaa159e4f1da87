// A drive table made of the drives a test lists, for the tests of what reads the table.
#pragma once

#include <vector>

#include "survey/survey.h"

namespace test_support {

inline DriveTable TableOf(const std::vector<SurveyedDrive>& Drives) {
  DriveTable Result;
  for (const SurveyedDrive& Each : Drives) {
    Result.Drives[Result.Count++] = Each;
  }
  return Result;
}

}  // namespace test_support
