// The menu library's test fixture: a fresh recording display context and pools per test, and
// menu text parsed the way the game parses a menu file.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "core/stringed.h"

#include "support/menu_builder.h"
#include "support/menu_fake_dc.h"

class MenuTest : public ::testing::Test {
 public:
  FakeDC fake;

  void Parse(const std::string& text, const std::string& name = "ui/test.menu") {
    fake.files[name] = text;
    fake.ParseMenuFile(name);
  }
  // One menu "m", loaded alone, holding one item of the given body lines; the item, or null.
  itemDef_t* ParseItem(const std::string& body) {
    Menu_Reset();
    Parse("menuDef { name m itemDef { name it\n" + body + "\n} }");
    return Item("m", "it");
  }
  bool Printed(const std::string& text) const { return fake.printed.find(text) != std::string::npos; }
  // A string-package entry for '@' texts; the package is emptied after each test.
  static void SetPackageString(const char* key, const char* text) {
    TheStringPackage.m_StringEntries[key].text = text;
  }
  void TearDown() override { TheStringPackage.m_StringEntries.clear(); }
};
