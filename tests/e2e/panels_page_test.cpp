// The stand-in controller's web page in headless Chromium, with the real
// program between the stand-in simulator and the stand-in controller.
#include <regex>

#include "e2e/program_fixture.h"
#include "test_support/headless_browser.h"

namespace e2e {
namespace {

using Json = nlohmann::json;

class PanelsPageTest : public ProgramFixture {
 protected:
  void SetUp() override {
    browser = std::make_unique<test_support::HeadlessBrowser>(dir.File("chromium-profile"), dir.File("chromium.log"));
    if (!browser->Available()) GTEST_SKIP() << "headless Chromium cannot start: " << browser->Problem();
  }

  unsigned short HttpPort() {
    std::smatch m;
    const std::string out = test_support::ReadFile(dir.File("panels.out"));
    return std::regex_search(out, m, std::regex("http port (\\d+)")) ? static_cast<unsigned short>(std::stoi(m[1])) : 0;
  }

  static std::string Element(int connector, const std::string& kind, int number) {
    return "[data-connector=\"" + std::to_string(connector) + "\"][data-" + kind + "=\"" + std::to_string(number) +
           "\"]";
  }

  // Waits in the page (watching its DOM, no polling) until the element's
  // aria-label reads `expected`, at most `ms`; returns the label it has then.
  std::string WaitLabel(const std::string& selector, const std::string& expected, int ms = 5000) {
    const std::string script =
        "(() => new Promise((resolve) => {"
        "  const sel = " +
        Json(selector).dump() + ", want = " + Json(expected).dump() +
        ";"
        "  const label = () => { const e = document.querySelector(sel);"
        "                        return e ? e.getAttribute('aria-label') : '(no element)'; };"
        "  if (label() === want) return resolve(want);"
        "  const observer = new MutationObserver(() => {"
        "    if (label() === want) { observer.disconnect(); clearTimeout(timer); resolve(want); } });"
        "  observer.observe(document.documentElement,"
        "    { subtree: true, childList: true, attributes: true, attributeFilter: ['aria-label'] });"
        "  const timer = setTimeout(() => { observer.disconnect(); resolve(label()); }, " +
        std::to_string(ms) +
        ");"
        "}))()";
    const auto value = browser->Evaluate(script, std::chrono::milliseconds(ms + 5000));
    return value && value->is_string() ? value->get<std::string>() : "(evaluate failed: " + browser->LastError() + ")";
  }

  // The centre of an element, scrolled into view.
  std::optional<std::pair<double, double>> Centre(const std::string& selector) {
    const auto value =
        browser->Evaluate("(() => { const e = document.querySelector(" + Json(selector).dump() +
                          "); if (!e) return null; e.scrollIntoView({block: 'center'});"
                          " const r = e.getBoundingClientRect(); return [r.x + r.width / 2, r.y + r.height / 2]; })()");
    if (!value || !value->is_array()) return std::nullopt;
    return std::make_pair((*value)[0].get<double>(), (*value)[1].get<double>());
  }

  std::unique_ptr<test_support::HeadlessBrowser> browser;
};

TEST_F(PanelsPageTest, MultiComPanelFollowsTheSimulatorAndWorksIt) {
  StartAll("", {"--http-port", "0", "--http-control"});
  if (HasFatalFailure()) return;
  ASSERT_EQ(Panels("wait 5000 digits 1 118.000118.025"), "ok digits \"118.000118.025\"");
  const unsigned short port = HttpPort();
  ASSERT_NE(port, 0) << test_support::ReadFile(dir.File("panels.out"));
  ASSERT_TRUE(browser->Open("http://127.0.0.1:" + std::to_string(port) + "/")) << browser->LastError();

  // The windows read the simulator's COM1 frequencies and say so.
  EXPECT_EQ(Sim("get \"COM ACTIVE FREQUENCY:1\" MHz"), "ok 118");
  EXPECT_EQ(Sim("get \"COM STANDBY FREQUENCY:1\" MHz"), "ok 118.025");
  EXPECT_EQ(WaitLabel(Element(1, "window", 1), "COM1 active 118.000"), "COM1 active 118.000");
  EXPECT_EQ(WaitLabel(Element(1, "window", 2), "COM1 standby 118.025"), "COM1 standby 118.025");
  EXPECT_EQ(WaitLabel(Element(1, "led", 9), "VHF 1 indicator on"), "VHF 1 indicator on");
  EXPECT_EQ(WaitLabel(Element(1, "switch", 3), "VHF 1 selected"), "VHF 1 selected");

  // The page names its icon, and the icon is there.
  const auto icon = browser->Evaluate(
      "(async () => { const link = document.querySelector('link[rel~=\"icon\"]');"
      " if (!link) return 'no icon link';"
      " const r = await fetch(link.href); return r.status + ' ' + r.headers.get('Content-Type'); })()");
  ASSERT_TRUE(icon) << browser->LastError();
  EXPECT_EQ(*icon, "200 image/svg+xml");

  // Every knob says the range of its value, and its value lies in it.
  const std::string knobRanges =
      "(() => [...document.querySelectorAll('[data-encoder]')].map((k) => {"
      "  const [min, max, now] = ['aria-valuemin', 'aria-valuemax', 'aria-valuenow']"
      "    .map((a) => k.getAttribute(a) === null ? NaN : Number(k.getAttribute(a)));"
      "  return min < max && min <= now && now <= max ? 'ok'"
      "    : `connector ${k.dataset.connector} encoder ${k.dataset.encoder}: ${min}..${max} ${now}`; }))()";
  const auto ranges = browser->Evaluate(knobRanges);
  ASSERT_TRUE(ranges && ranges->is_array() && !ranges->empty()) << browser->LastError();
  for (const auto& knob : *ranges) EXPECT_EQ(knob, "ok");

  // Clicking the transfer switch swaps them in the simulator and on the page.
  const auto transfer = Centre(Element(1, "switch", 1));
  ASSERT_TRUE(transfer);
  ASSERT_TRUE(browser->Click(transfer->first, transfer->second)) << browser->LastError();
  EXPECT_EQ(Sim("wait event COM_STBY_RADIO_SWAP").rfind("ok ", 0), 0u);
  EXPECT_EQ(WaitLabel(Element(1, "window", 1), "COM1 active 118.025"), "COM1 active 118.025");
  EXPECT_EQ(WaitLabel(Element(1, "window", 2), "COM1 standby 118.000"), "COM1 standby 118.000");
  EXPECT_EQ(Sim("get \"COM ACTIVE FREQUENCY:1\" MHz"), "ok 118.025");
  EXPECT_EQ(Sim("get \"COM STANDBY FREQUENCY:1\" MHz"), "ok 118");

  // A wheel notch on the inner knob steps the standby fraction up.
  const auto inner = Centre(Element(1, "encoder", 1));
  ASSERT_TRUE(inner);
  ASSERT_TRUE(browser->Wheel(inner->first, inner->second, -100)) << browser->LastError();
  EXPECT_EQ(WaitLabel(Element(1, "window", 2), "COM1 standby 118.025"), "COM1 standby 118.025");
  EXPECT_EQ(Sim("get \"COM STANDBY FREQUENCY:1\" MHz"), "ok 118.025");
  EXPECT_EQ(Panels("wait 5000 digits 1 118.025118.025"), "ok digits \"118.025118.025\"");  // one step, not more

  // A change in the simulator reaches the page within a second: this
  // measures that promise, with room for a loaded machine (the browser, the
  // sanitizers); the way is event-driven throughout and takes far less.
  const auto changed = std::chrono::steady_clock::now();
  ASSERT_EQ(Sim("set \"COM ACTIVE FREQUENCY:1\" 121.5 MHz"), "ok 121.5");
  EXPECT_EQ(WaitLabel(Element(1, "window", 1), "COM1 active 121.500"), "COM1 active 121.500");
  EXPECT_LT(std::chrono::steady_clock::now() - changed, 2s);

  // The turned knob's value stayed in its range.
  const auto turned = browser->Evaluate(knobRanges);
  ASSERT_TRUE(turned && turned->is_array()) << browser->LastError();
  for (const auto& knob : *turned) EXPECT_EQ(knob, "ok");

  // Clicking VHF 2 selects COM2: its button reads selected at once (not the
  // push button's released state), VHF 1's not, and the windows say COM2.
  ASSERT_EQ(Sim("set \"COM ACTIVE FREQUENCY:2\" 124.85 MHz"), "ok 124.85");
  const auto vhf2 = Centre(Element(1, "switch", 4));
  ASSERT_TRUE(vhf2);
  ASSERT_TRUE(browser->Click(vhf2->first, vhf2->second)) << browser->LastError();
  EXPECT_EQ(WaitLabel(Element(1, "window", 1), "COM2 active 124.850"), "COM2 active 124.850");
  EXPECT_EQ(WaitLabel(Element(1, "switch", 4), "VHF 2 selected"), "VHF 2 selected");
  EXPECT_EQ(WaitLabel(Element(1, "switch", 3), "VHF 1 not selected"), "VHF 1 not selected");
  const auto pressed = browser->Evaluate(
      "[3, 4].map((n) => document.querySelector(`[data-connector=\"1\"][data-switch=\"${n}\"]`)"
      ".getAttribute('aria-pressed'))");
  ASSERT_TRUE(pressed) << browser->LastError();
  EXPECT_EQ(*pressed, Json::array({"false", "true"}));
  EXPECT_EQ(Panels("switches 1"), "ok 00000000");  // a push button: released again
}

// The page draws the display test as every segment lit, and a read-only page
// marks its switches so and leaves the panels alone when clicked.
TEST_F(PanelsPageTest, DisplayTestLightsEverySegmentAndReadOnlyPageChangesNothing) {
  StartPanels("2=5006", {"--http-port", "0"});
  if (HasFatalFailure()) return;
  asio::io_context io;
  asio::ip::tcp::socket client(io);
  client.connect({asio::ip::make_address("127.0.0.1"), panels->Port()});
  ASSERT_EQ(Panels("wait 5000 client"), "ok client connected");
  const std::string lines = "B2:7SEGMENT:1:118.02\r\nB2:DISPLAYTEST:ON\r\n";
  asio::write(client, asio::buffer(lines));
  ASSERT_EQ(Panels("wait 5000 log B2:DISPLAYTEST:ON"), "ok log B2:DISPLAYTEST:ON");
  ASSERT_TRUE(browser->Open("http://127.0.0.1:" + std::to_string(HttpPort()) + "/")) << browser->LastError();

  const std::string lit = "COMM active display test: all segments lit";
  EXPECT_EQ(WaitLabel(Element(2, "window", 1), lit), lit);
  const auto counts = browser->Evaluate(
      "(() => { const w = document.querySelector('[data-connector=\"2\"][data-window=\"2\"]');"
      " return [w.querySelectorAll('.seg').length, w.querySelectorAll('.seg.on').length]; })()");
  ASSERT_TRUE(counts) << browser->LastError();
  EXPECT_EQ((*counts)[0], (*counts)[1]);
  EXPECT_EQ((*counts)[0], 5 * 8);  // five digits, seven segments and a point each

  asio::write(client, asio::buffer(std::string("B2:DISPLAYTEST:OFF\r\n")));
  EXPECT_EQ(WaitLabel(Element(2, "window", 1), "COMM active 118.02"), "COMM active 118.02");
  EXPECT_EQ(WaitLabel(Element(2, "window", 2), "COMM standby blank"), "COMM standby blank");

  const auto transfer = Centre(Element(2, "switch", 1));
  ASSERT_TRUE(transfer);
  ASSERT_TRUE(browser->Click(transfer->first, transfer->second));
  const auto problem = browser->Evaluate(
      "(() => new Promise((resolve) => { const p = document.getElementById('problem');"
      " const done = () => !p.hidden && p.textContent;"
      " if (done()) return resolve(p.textContent);"
      " const o = new MutationObserver(() => { if (done()) { o.disconnect(); resolve(p.textContent); } });"
      " o.observe(p, { attributes: true, childList: true, characterData: true, subtree: true });"
      " setTimeout(() => resolve(p.hidden ? '' : p.textContent), 3000); }))()");
  ASSERT_TRUE(problem);
  EXPECT_NE(problem->get<std::string>().find("read-only"), std::string::npos) << *problem;
  EXPECT_EQ(Panels("switches 2"), "ok 00");
  const auto disabled = browser->Evaluate(
      "document.querySelector('[data-connector=\"2\"][data-switch=\"1\"]').getAttribute('aria-disabled')");
  ASSERT_TRUE(disabled);
  EXPECT_EQ(*disabled, "true");
}

}  // namespace
}  // namespace e2e
