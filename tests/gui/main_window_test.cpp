#include <gtest/gtest.h>

#include "gui/main_window.h"

namespace quarvel {
namespace {

TEST(MainWindow, OpensWithTitle) {
  WindowStart start;
  TfrmQuarvelMain window(start);
  EXPECT_EQ(window.windowTitle().toStdString(), "Quarvel");
}

}  // namespace
}  // namespace quarvel
