/*
 * Checks how the SAX handler base classes count references and report errors. Counting subclasses
 * raise a shared counter in their destructors, and the tests reset it before the step they want to
 * observe. A handler starts without a reference, so whoever takes the first one and drops it also
 * destroys the handler, and the tests never delete one themselves. The parser tests hand handlers
 * to a reader and compare what the parse returns with what the handler recorded.
 */
#include "converters/common/sax_handler_base.h"

#include <gtest/gtest.h>

#include <string>

namespace {

int g_destroyed = 0;

class CountedHandler : public CSaxHandlerBase {
 public:
  ~CountedHandler() override { ++g_destroyed; }
};

class CountedErrorHandler : public CSaxErrorHandler {
 public:
  ~CountedErrorHandler() override { ++g_destroyed; }
};

TEST(CSaxHandlerBase, AnswersOnlyItsInterfaces) {
  CountedHandler* handler = new CountedHandler;
  EXPECT_EQ(handler->ReferenceCount(), 0);
  // A non-null start value shows that a refused query writes null here instead of leaving the
  // pointer alone.
  void* object = reinterpret_cast<void*>(1);
  EXPECT_EQ(handler->QueryInterface(IID_ISAXErrorHandler, &object), E_NOINTERFACE);
  EXPECT_EQ(object, nullptr);
  EXPECT_EQ(handler->QueryInterface(IID_ISAXContentHandler, &object), S_OK);
  EXPECT_EQ(object, static_cast<ISAXContentHandler*>(handler));
  EXPECT_EQ(handler->QueryInterface(IID_IUnknown, &object), S_OK);
  EXPECT_EQ(handler->ReferenceCount(), 2);
  // The two granted queries raised the count to 2, so this call leaves 1 and the next one destroys
  // the handler.
  handler->Release();
  g_destroyed = 0;
  handler->Release();
  EXPECT_EQ(g_destroyed, 1);

  CountedErrorHandler* errors = new CountedErrorHandler;
  EXPECT_EQ(errors->QueryInterface(IID_ISAXContentHandler, &object), E_NOINTERFACE);
  EXPECT_EQ(object, nullptr);
  EXPECT_EQ(errors->QueryInterface(IID_ISAXErrorHandler, &object), S_OK);
  errors->Release();
}

TEST(CSaxHandlerBase, TheReaderDestroysTheHandlersExactlyOnceWhenTheyAreCleared) {
  ISAXXMLReader* reader = nullptr;
  ASSERT_EQ(CreateSAXXMLReader(&reader), S_OK);
  g_destroyed = 0;
  CountedHandler* handler = new CountedHandler;
  CountedErrorHandler* errors = new CountedErrorHandler;
  reader->putContentHandler(handler);
  reader->putErrorHandler(errors);
  const std::string xml = "<a/>";
  EXPECT_EQ(reader->parse(xml.data(), xml.size()), S_OK);
  EXPECT_EQ(g_destroyed, 0);
  // The reader holds the only reference, so clearing the slot destroys the handler at once; it
  // must not be used after this.
  reader->putContentHandler(nullptr);
  EXPECT_EQ(g_destroyed, 1);
  reader->putErrorHandler(nullptr);
  EXPECT_EQ(g_destroyed, 2);
  reader->Release();
  EXPECT_EQ(g_destroyed, 2);
}

// A document with a fatal error ends the parse with the code that the reader
// gave the error handler; the error log keeps the line and the message.
class CodeKeeper : public CSaxErrorHandler {
 public:
  HRESULT seen = S_OK;
  HRESULT fatalError(ISAXLocator* locator, const char* message, HRESULT code) override {
    seen = code;
    return CSaxErrorHandler::fatalError(locator, message, code);
  }
};

TEST(CSaxErrorHandler, AFatalErrorEndsTheParseWithItsCode) {
  ISAXXMLReader* reader = nullptr;
  ASSERT_EQ(CreateSAXXMLReader(&reader), S_OK);
  CodeKeeper* keeper = new CodeKeeper;
  reader->putErrorHandler(keeper);
  const std::string xml = "<a>\n<b></a>";
  HRESULT hr = reader->parse(xml.data(), xml.size());
  EXPECT_TRUE(FAILED(hr));
  EXPECT_EQ(hr, keeper->seen);

  CSaxErrorLog* log = new CSaxErrorLog;
  reader->putErrorHandler(log);
  reader->parse(xml.data(), xml.size());
  ASSERT_TRUE(log->HasError());
  EXPECT_EQ(log->Error().line, 2);
  EXPECT_NE(log->Error().message.find("mismatch"), std::string::npos) << log->Error().message;
  log->Clear();
  EXPECT_FALSE(log->HasError());
  reader->Release();
}

}  // namespace
