/*
 * Checks that the window title follows the edition name, and that an empty name gives the "docs"
 * title.
 */
#include "config/app_config.h"

#include <gtest/gtest.h>

namespace ruvo
{
namespace
{

TEST(AppConfig, TheMainWindowIsTitledAfterTheEditionItShows)
{
    EXPECT_EQ(main_window_title("suite"), "Ruvo All-in-One Tools");
    EXPECT_EQ(main_window_title("docs"), "Ruvo Document Converter");
    EXPECT_EQ(main_window_title(""), "Ruvo Document Converter");
}

} // namespace
} // namespace ruvo
