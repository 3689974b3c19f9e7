#include <QApplication>
#include <cstring>
#include <gtest/gtest.h>

// Every test program runs with a QApplication: the headless environment provides
// the display and buses, so widgets, timers and D-Bus behave as in the product.
// Listing the tests (done at build time, with no display) needs no application.
int main(int argc, char** argv) {
  bool listing = false;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--gtest_list_tests") == 0) listing = true;
  }
  ::testing::InitGoogleTest(&argc, argv);
  if (listing) return RUN_ALL_TESTS();
  QApplication app(argc, argv);
  QApplication::setApplicationName(QStringLiteral("Glossmere"));
  QApplication::setOrganizationName(QStringLiteral("Glossmere"));
  QApplication::setQuitOnLastWindowClosed(false);
  return RUN_ALL_TESTS();
}
