/*
 * Checks the run-time type test of CBaseObject subclasses: each isA override matches its own name
 * exactly and otherwise defers to its parent, so a CDog answers for CDog, CAnimal and CBaseObject
 * but for no near-miss spelling, and a CAnimal does not answer for its subclass. It also checks
 * that checkType throws a CDesignError carrying the caller's file and line, that errorOutput is
 * stderr, and that an error object keeps its own copy of the message.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "utility/BaseObject.h"
#include "utility/Error.h"

namespace {

class CAnimal : public CBaseObject {
 public:
  bool isA(const char* typeName) const override {
    return strcmp(typeName, "CAnimal") == 0 || CBaseObject::isA(typeName);
  }
  const char* getType() const override { return "CAnimal"; }
  void output(CLogger*, int) override {}
};

class CDog : public CAnimal {
 public:
  bool isA(const char* typeName) const override {
    return strcmp(typeName, "CDog") == 0 || CAnimal::isA(typeName);
  }
  const char* getType() const override { return "CDog"; }
};

TEST(BaseObjectTest, IsAAnswersForOwnClassAndAncestorsOnly) {
  CDog dog;
  struct {
    const char* name;
    bool expected;
  } cases[] = {
      {"CDog", true},      {"CAnimal", true}, {"CBaseObject", true},
      {"CDogs", false},    {"CDo", false},    {"CBaseObjectX", false},
      {"CAnimal ", false}, {"", false},       {"cdog", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(dog.isA(c.name), c.expected) << c.name;
  }
  EXPECT_STREQ(dog.getType(), "CDog");
  CAnimal animal;
  EXPECT_FALSE(animal.isA("CDog"));
}

TEST(BaseObjectTest, CheckTypeThrowsInvalidObjectWithGivenPosition) {
  CAnimal animal;
  EXPECT_NO_THROW(animal.checkType("CAnimal", "x.cpp", 1));
  try {
    animal.checkType("CDog", "some/file.cpp", 321);
    FAIL() << "no throw";
  } catch (CDesignError* error) {
    EXPECT_STREQ(error->GetMsg(), "Invalid Object");
    EXPECT_STREQ(error->GetFile(), "some/file.cpp");
    EXPECT_EQ(error->GetLineNo(), 321);
    delete error;
  }
}

TEST(BaseObjectTest, ErrorOutputIsStandardError) { EXPECT_EQ(errorOutput, stderr); }

TEST(BaseObjectTest, ErrorObjectOwnsACopyOfTheMessage) {
  char text[] = "changing";
  CRuntimeError error(text, "f.cpp", 9);
  // Changing the caller's array after construction must not reach the stored message.
  text[0] = 'X';
  EXPECT_STREQ(error.GetMsg(), "changing");
  EXPECT_EQ(error.GetLineNo(), 9);
}

}  // namespace
