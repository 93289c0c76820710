// The component against scripted fake servers in a lab namespace: answers
// whose text holds bad bytes lose those characters only (and nothing else is
// repaired), and a server whose SystemUpdateID never changes is still
// followed.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <string>

#include "components/controlpoint/control_point.h"
#include "components/controlpoint/controlpoint_lab_support.h"
#include "tests/e2e/fake_media_server.h"
#include "tests/e2e/lab_fixture.h"
#include "tests/e2e/lab_test.h"

namespace {

using kv::com::ComPtr;
using kv::controlpoint::lab::ActionOf;
using kv::controlpoint::lab::BrowseRoot;
using kv::controlpoint::lab::DiscoveringComponent;
using kv::controlpoint::lab::Page;
using kv::controlpoint::lab::RecordingCallback;
using kv::controlpoint::lab::SearchPage;
using kv::controlpoint::lab::SoapFault;
using kv::controlpoint::lab::SoapResponse;
using kv::lab::FakeMediaServer;
using namespace std::chrono_literals;

const std::string kReplacement = "\xEF\xBF\xBD";

// An escaped DIDL-Lite page of two items: "Good & Fine" and `title` (put in as it stands).
std::string EscapedPage(const std::string& title) {
  return "&lt;DIDL-Lite xmlns=\"urn:schemas-upnp-org:metadata-1-0/DIDL-Lite/\" "
         "xmlns:dc=\"http://purl.org/dc/elements/1.1/\"&gt;"
         "&lt;item id=\"1\" parentID=\"0\"&gt;&lt;dc:title&gt;Good &amp;amp; Fine&lt;/dc:title&gt;&lt;/item&gt;"
         "&lt;item id=\"2\" parentID=\"0\"&gt;&lt;dc:title&gt;" +
         title + "&lt;/dc:title&gt;&lt;/item&gt;&lt;/DIDL-Lite&gt;";
}

std::string PageAnswer(const std::string& action, const std::string& title) {
  return SoapResponse(action, {{"Result", EscapedPage(title)},
                               {"NumberReturned", "2"},
                               {"TotalMatches", "2"},
                               {"UpdateID", "1"}});
}

class ControlPointAnswersLabTest : public kv::lab::LabTest {
 protected:
  static void SetUpTestSuite() {
    BringUpLab({});
    if (lab_ == nullptr) return;
    ASSERT_TRUE(lab_->EnterClientNamespace());
    ASSERT_TRUE(lab_->StopServer());  // only the fakes answer here
    setenv("KV_UPNP_POLL_SECONDS", "1", 1);
  }

  // Waits until the component has found the fake and reported it ready.
  static void Found(DiscoveringComponent& discovery) {
    ASSERT_TRUE(discovery.cp);
    ASSERT_TRUE(discovery.callback.WaitFor([](auto& events, auto& ready) { return !events.empty() && !ready.empty(); }));
  }
};

TEST_F(ControlPointAnswersLabTest, ABadByteCostsOneCharacterNotTheAnswer) {
  const struct {
    const char* what;
    std::string title;     // as the server sends it
    std::string repaired;  // as the caller gets it
  } cases[] = {
      {"raw invalid UTF-8", "Bad\xFF\xFE", "Bad" + kReplacement + kReplacement},
      {"raw controls", "Bad\x01\x1B", "Bad" + kReplacement + kReplacement},
      {"raw NUL", std::string("Bad\0!", 5), "Bad" + kReplacement + "!"},
      {"encoded surrogate", "Bad\xED\xA0\x80", "Bad" + kReplacement + kReplacement + kReplacement},
      {"above U+10FFFF", "Bad\xF4\x90\x80\x80", "Bad" + kReplacement + kReplacement + kReplacement + kReplacement},
      {"reference to a surrogate", "Bad&#xD800;", "Bad" + kReplacement},
  };
  std::atomic<size_t> current{0};
  FakeMediaServer fake("Scripted Server", "uuid:5f1e0c3a-0000-4000-8000-00000000c001", [&](const std::string& request) {
    const std::string action = ActionOf(request);
    if (action == "GetSystemUpdateID") return SoapResponse(action, {{"Id", "1"}});
    if (action == "Search" || action == "Browse") return PageAnswer(action, cases[current.load()].title);
    return SoapFault(401);
  });
  ASSERT_TRUE(fake.StartIn(*lab_));
  DiscoveringComponent discovery;
  ASSERT_NO_FATAL_FAILURE(Found(discovery));
  ComPtr<ControlPoint>& cp = discovery.cp;
  RecordingCallback& callback = discovery.callback;
  ComPtr<MediaDevice> device = callback.device();

  for (size_t i = 0; i < std::size(cases); ++i) {
    current = i;
    for (const Page& page : {SearchPage(cp.Get(), device.Get(), "*"), BrowseRoot(cp.Get(), device.Get())}) {
      ASSERT_EQ(page.status, S_OK) << cases[i].what;
      EXPECT_EQ(page.returned, 2u) << cases[i].what;
      EXPECT_NE(page.result.find("<dc:title>Good &amp; Fine</dc:title>"), std::string::npos) << cases[i].what;
      EXPECT_NE(page.result.find("<dc:title>" + cases[i].repaired + "</dc:title>"), std::string::npos)
          << cases[i].what << ": " << page.result;
    }
  }
  EXPECT_EQ(cp->StopDiscovery(), S_OK);
}

// Only bad characters are repaired: a Result that is not well-formed for
// other reasons reaches the caller as it came (whose reader then fails that
// page), and an envelope that is not well-formed fails the call.
TEST_F(ControlPointAnswersLabTest, OtherDamageIsNotRepaired) {
  const std::string broken_didl = "&lt;DIDL-Lite&gt;&lt;item id=\"1\"&gt;&lt;/container&gt;&lt;/DIDL-Lite&gt;";
  FakeMediaServer fake("Broken Answers", "uuid:5f1e0c3a-0000-4000-8000-00000000c002", [&](const std::string& request) {
    const std::string action = ActionOf(request);
    if (action == "GetSystemUpdateID") return SoapResponse(action, {{"Id", "1"}});
    if (action == "Search") {
      return SoapResponse(action, {{"Result", broken_didl}, {"NumberReturned", "1"}, {"TotalMatches", "1"}});
    }
    std::string answer = PageAnswer(action, "Fine");
    return answer.replace(answer.find("</Result>"), 9, "</Resul>");  // mismatched tags in the envelope
  });
  ASSERT_TRUE(fake.StartIn(*lab_));
  DiscoveringComponent discovery;
  ASSERT_NO_FATAL_FAILURE(Found(discovery));
  ComPtr<ControlPoint>& cp = discovery.cp;
  RecordingCallback& callback = discovery.callback;
  const Page page = SearchPage(cp.Get(), callback.device().Get(), "*");
  EXPECT_EQ(page.status, S_OK);
  EXPECT_EQ(page.result, "<DIDL-Lite><item id=\"1\"></container></DIDL-Lite>");
  EXPECT_EQ(BrowseRoot(cp.Get(), callback.device().Get()).status, E_FAIL);
  EXPECT_EQ(cp->StopDiscovery(), S_OK);
}

// Servers whose SystemUpdateID stays 0 whatever they add: one with Search,
// whose item count shows the change, and one without, whose root's
// children say it.
TEST_F(ControlPointAnswersLabTest, ContentAddedWhileTheUpdateIdStaysIsReported) {
  for (const bool searchable : {true, false}) {
    SCOPED_TRACE(searchable ? "with Search" : "without Search");
    std::atomic<int> items{3};
    FakeMediaServer fake("Static Id Server", "uuid:5f1e0c3a-0000-4000-8000-00000000c003", [&](const std::string& request) {
      const std::string action = ActionOf(request);
      const std::string count = std::to_string(items.load());
      if (action == "GetSystemUpdateID") return SoapResponse(action, {{"Id", "0"}});
      if (action == "Search" && searchable) {
        return SoapResponse(action, {{"Result", "&lt;DIDL-Lite/&gt;"}, {"NumberReturned", "0"}, {"TotalMatches", count},
                                     {"UpdateID", "0"}});
      }
      if (action == "Browse" && !searchable) {
        const std::string page = "&lt;DIDL-Lite&gt;&lt;container id=\"v\" parentID=\"0\" childCount=\"" + count +
                                 "\"/&gt;&lt;container id=\"m\" parentID=\"0\" childCount=\"2\"/&gt;&lt;/DIDL-Lite&gt;";
        return SoapResponse(action, {{"Result", page}, {"NumberReturned", "2"}, {"TotalMatches", "2"}, {"UpdateID", "0"}});
      }
      return SoapFault(401);
    });
    ASSERT_TRUE(fake.StartIn(*lab_));
    DiscoveringComponent discovery;
    ASSERT_NO_FATAL_FAILURE(Found(discovery));
    ComPtr<ControlPoint>& cp = discovery.cp;
    RecordingCallback& callback = discovery.callback;

    // Polled every second: nothing changes, nothing is reported.
    EXPECT_FALSE(callback.WaitFor([](auto&, auto& ready) { return ready.size() > 1; }, 4s));
    items = 4;
    EXPECT_TRUE(callback.WaitFor([](auto&, auto& ready) { return ready.size() >= 2; }, 6s));
    EXPECT_FALSE(callback.WaitFor([](auto&, auto& ready) { return ready.size() > 2; }, 3s));  // once
    EXPECT_EQ(cp->StopDiscovery(), S_OK);
  }
}

}  // namespace
