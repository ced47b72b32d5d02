// SimConnect.cfg reading and the choice of endpoint.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <string>

#include "platform/paths.h"
#include "simconnect/client_config.h"
#include "simconnect/simconnect.h"
#include "test_support/temp_dir.h"

namespace simconnect {
namespace {

namespace fs = std::filesystem;

struct ParseCase {
  const char* name;
  const char* text;
  DWORD index;
  std::optional<ConfigSection> expected;
};

ConfigSection Section(std::optional<std::string> protocol, std::optional<std::string> address,
                      std::optional<std::string> port, std::optional<std::string> maxReceiveSize = {},
                      std::optional<std::string> disableNagle = {}, std::optional<std::string> protocolVersion = {}) {
  return ConfigSection{protocol, address, port, maxReceiveSize, disableNagle, protocolVersion};
}

TEST(ParseConfigSection, ReadsTheSectionOfTheIndex) {
  const ParseCase cases[] = {
      {"all keys",
       "[SimConnect]\nProtocol=IPv4\nAddress=192.168.1.5\nPort=4506\nMaxReceiveSize=4096\nDisableNagle=1\n"
       "ProtocolVersion=5\n",
       0, Section("IPv4", "192.168.1.5", "4506", "4096", "1", "5")},
      {"case, spaces and text after the bracket", "  [simconnect] remote sim\r\n  PORT = 123 \r\naddress=\thost\r\n", 0,
       Section({}, "host", "123")},
      {"comments", "[SimConnect]\n; Port=1\nPort=2 # the sim's port\n# Address=x\n", 0, Section({}, {}, "2")},
      {"lines before any section", "Port=1\n[SimConnect]\nAddress=a\n", 0, Section({}, "a", {})},
      {"index 0 among others", "[SimConnect.1]\nPort=5\n[SimConnect]\nPort=6\n[Other]\nPort=7\n", 0,
       Section({}, {}, "6")},
      {"index 1", "[SimConnect.1]\nPort=5\n[SimConnect]\nPort=6\n", 1, Section({}, {}, "5")},
      {"repeated section replaces", "[SimConnect]\nPort=1\nAddress=x\n[SimConnect]\nPort=2\n", 0, Section({}, {}, "2")},
      {"line without '='", "[SimConnect]\nPort\nAddress=b\n", 0, Section({}, "b", {})},
      {"empty section", "[SimConnect]\n", 0, Section({}, {}, {})},
      {"section missing", "[SimConnect.2]\nPort=1\n", 0, std::nullopt},
      {"no text", "", 0, std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto parsed = ParseConfigSection(c.text, c.index);
    ASSERT_EQ(parsed.has_value(), c.expected.has_value());
    if (parsed) {
      EXPECT_EQ(*parsed, *c.expected);
    }
  }
}

// Three empty folders to search, removed afterwards.
class ResolveEndpointTest : public ::testing::Test {
 protected:
  void SetUp() override {
    root_ = fs::path(folder_.Path());
    for (const char* name : {"work", "exe", "home"}) {
      fs::create_directories(root_ / name);
      sources_.searchFolders.push_back((root_ / name).string());
    }
    sources_.registryValue = [this](const std::string& name) -> std::optional<std::string> {
      const auto it = registry_.find(name);
      if (it == registry_.end()) return std::nullopt;
      return it->second;
    };
  }

  void WriteCfg(const std::string& folder, const std::string& text) {
    std::ofstream(root_ / folder / "SimConnect.cfg") << text;
  }

  test_support::TempDir folder_;
  fs::path root_;
  ConfigSources sources_;
  std::map<std::string, std::string> registry_;
};

Endpoint Expect(std::string host, std::uint16_t port, bool ipv6 = false, bool noDelay = true,
                std::size_t chunk = 65536) {
  Endpoint e;
  e.host = std::move(host);
  e.port = port;
  e.ipv6 = ipv6;
  e.noDelay = noDelay;
  e.readChunkSize = chunk;
  return e;
}

Endpoint WithVersion(Endpoint e, std::uint32_t version) {
  e.protocolVersion = version;
  return e;
}

Endpoint ExpectPipe(std::string name, std::size_t chunk = 65536) {
  Endpoint e;
  e.pipeName = std::move(name);
  e.readChunkSize = chunk;
  return e;
}

// Compares all but the file name.
void ExpectEndpoint(const std::optional<Endpoint>& actual, const Endpoint& expected) {
  ASSERT_TRUE(actual.has_value());
  Endpoint a = *actual;
  a.configFile.clear();
  EXPECT_EQ(a, expected) << a.host << ":" << a.port << " pipe=" << a.pipeName << " ipv6=" << a.ipv6
                         << " noDelay=" << a.noDelay << " chunk=" << a.readChunkSize;
}

TEST_F(ResolveEndpointTest, WithoutFileOrRegistryUsesTheCustomaryPort) {
  const auto endpoint = ResolveEndpoint(0, sources_);
  ExpectEndpoint(endpoint, Expect("127.0.0.1", 500));
  EXPECT_TRUE(endpoint->configFile.empty());
}

TEST_F(ResolveEndpointTest, WithoutPortTakesThePublishedRegistryPort) {
  struct Case {
    const char* name;
    std::map<std::string, std::string> registry;
    Endpoint expected;
  };
  const Case cases[] = {
      {"IPv4", {{"SimConnect_Port_IPv4", "51111"}, {"SimConnect_Port_IPv6", "51112"}}, Expect("127.0.0.1", 51111)},
      {"IPv6 when IPv4 is missing", {{"SimConnect_Port_IPv6", "51112"}}, Expect("::1", 51112, true)},
      {"IPv6 when IPv4 is zero",
       {{"SimConnect_Port_IPv4", "0"}, {"SimConnect_Port_IPv6", "51112"}},
       Expect("::1", 51112, true)},
      {"unusable values",
       {{"SimConnect_Port_IPv4", "port"}, {"SimConnect_Port_IPv6", "70000"}},
       Expect("127.0.0.1", 500)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    registry_ = c.registry;
    ExpectEndpoint(ResolveEndpoint(0, sources_), c.expected);
  }
}

TEST_F(ResolveEndpointTest, FileKeysDecide) {
  struct Case {
    const char* name;
    const char* cfg;
    Endpoint expected;
  };
  registry_ = {{"SimConnect_Port_IPv4", "51111"}};
  const Case cases[] = {
      {"port and address", "[SimConnect]\nProtocol=IPv4\nAddress=10.0.0.2\nPort=4506\n", Expect("10.0.0.2", 4506)},
      {"port only", "[SimConnect]\nPort=4506\n", Expect("127.0.0.1", 4506)},
      {"IPv6 port only", "[SimConnect]\nProtocol=ipv6\nPort=4506\n", Expect("::1", 4506, true)},
      {"address only: registry port", "[SimConnect]\nAddress=simpc\n", Expect("simpc", 51111)},
      {"unusable port: registry port", "[SimConnect]\nPort=70000\n", Expect("127.0.0.1", 51111)},
      {"Nagle off", "[SimConnect]\nPort=1\nDisableNagle=1\n", Expect("127.0.0.1", 1, false, true)},
      {"only 0 turns Nagle on", "[SimConnect]\nPort=1\nDisableNagle=0\n", Expect("127.0.0.1", 1, false, false)},
      {"Nagle stays off for other values", "[SimConnect]\nPort=1\nDisableNagle=2\n", Expect("127.0.0.1", 1)},
      {"receive size", "[SimConnect]\nPort=1\nMaxReceiveSize=8192\n", Expect("127.0.0.1", 1, false, true, 8192)},
      {"receive size too small", "[SimConnect]\nPort=1\nMaxReceiveSize=100\n",
       Expect("127.0.0.1", 1, false, true, 1024)},
      {"receive size too large", "[SimConnect]\nPort=1\nMaxReceiveSize=1000000\n", Expect("127.0.0.1", 1)},
      {"other section only", "[SimConnect.1]\nPort=9\n", Expect("127.0.0.1", 51111)},
      {"protocol version", "[SimConnect]\nPort=1\nProtocolVersion=5\n", WithVersion(Expect("127.0.0.1", 1), 5)},
      {"protocol version auto", "[SimConnect]\nPort=1\nProtocolVersion=Auto\n", Expect("127.0.0.1", 1)},
      {"protocol version we cannot speak", "[SimConnect]\nPort=1\nProtocolVersion=3\n", Expect("127.0.0.1", 1)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    WriteCfg("work", c.cfg);
    ExpectEndpoint(ResolveEndpoint(0, sources_), c.expected);
  }
}

TEST_F(ResolveEndpointTest, PipeProtocolNamesThePipeByItsPort) {
  struct Case {
    const char* name;
    const char* cfg;
    DWORD index;
    Endpoint expected;
  };
  registry_ = {{"SimConnect_Port_IPv4", "51111"}};
  const Case cases[] = {
      {"pipe", "[SimConnect]\nProtocol=Pipe\nPort=Custom/SimConnect\n", 0, ExpectPipe("Custom/SimConnect")},
      {"letter case and spaces", "[SimConnect]\n protocol = PIPE \nPort =  Sim Pipe \n", 0, ExpectPipe("Sim Pipe")},
      {"backslash in the name", "[SimConnect]\nProtocol=Pipe\nPort=Flight Sim\\SimConnect\n", 0,
       ExpectPipe("Flight Sim\\SimConnect")},
      {"address and Nagle do not apply", "[SimConnect]\nProtocol=Pipe\nAddress=simpc\nPort=p\nDisableNagle=1\n", 0,
       ExpectPipe("p")},
      {"receive size", "[SimConnect]\nProtocol=Pipe\nPort=p\nMaxReceiveSize=2048\n", 0, ExpectPipe("p", 2048)},
      {"other index", "[SimConnect]\nPort=1\n[SimConnect.2]\nProtocol=Pipe\nPort=second\n", 2, ExpectPipe("second")},
      {"no port: registry port", "[SimConnect]\nProtocol=Pipe\n", 0, Expect("127.0.0.1", 51111)},
      {"empty port: registry port", "[SimConnect]\nProtocol=Pipe\nPort= \n", 0, Expect("127.0.0.1", 51111)},
      {"a number is still a pipe name", "[SimConnect]\nProtocol=Pipe\nPort=500\n", 0, ExpectPipe("500")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    WriteCfg("work", c.cfg);
    ExpectEndpoint(ResolveEndpoint(c.index, sources_), c.expected);
  }
}

TEST_F(ResolveEndpointTest, LocalIndexNeverTakesThePipeOfTheFile) {
  WriteCfg("work", "[SimConnect]\nProtocol=Pipe\nPort=Custom/SimConnect\n");
  ExpectEndpoint(ResolveEndpoint(SIMCONNECT_OPEN_CONFIGINDEX_LOCAL, sources_), Expect("127.0.0.1", 500));
}

TEST_F(ResolveEndpointTest, FirstFileFoundIsTheOnlyOneRead) {
  WriteCfg("exe", "[SimConnect]\nAddress=beside-exe\n");
  WriteCfg("home", "[SimConnect]\nPort=2\n");
  const auto fromExe = ResolveEndpoint(0, sources_);
  ExpectEndpoint(fromExe, Expect("beside-exe", 500));  // no port from the home file
  EXPECT_EQ(fromExe->configFile, (root_ / "exe" / "SimConnect.cfg").string());

  WriteCfg("work", "[SimConnect]\nPort=1\n");
  ExpectEndpoint(ResolveEndpoint(0, sources_), Expect("127.0.0.1", 1));

  fs::remove(root_ / "work" / "SimConnect.cfg");
  fs::remove(root_ / "exe" / "SimConnect.cfg");
  ExpectEndpoint(ResolveEndpoint(0, sources_), Expect("127.0.0.1", 2));
}

TEST_F(ResolveEndpointTest, OtherIndexesNeedTheirSection) {
  EXPECT_FALSE(ResolveEndpoint(1, sources_).has_value());  // no file at all
  WriteCfg("home", "[SimConnect]\nPort=2\n");
  EXPECT_FALSE(ResolveEndpoint(1, sources_).has_value());
  WriteCfg("home", "[SimConnect]\nPort=2\n[SimConnect.1]\nPort=3\n");
  ExpectEndpoint(ResolveEndpoint(1, sources_), Expect("127.0.0.1", 3));
}

TEST_F(ResolveEndpointTest, LocalIndexIgnoresTheFile) {
  WriteCfg("work", "[SimConnect]\nPort=1\nAddress=remote\n");
  registry_ = {{"SimConnect_Port_IPv4", "51111"}};
  ExpectEndpoint(ResolveEndpoint(SIMCONNECT_OPEN_CONFIGINDEX_LOCAL, sources_), Expect("127.0.0.1", 51111));
}

TEST(DefaultConfigSources, SearchesWorkingDirectoryThenExecutableFolderThenHome) {
  const ConfigSources sources = DefaultConfigSources();
  std::vector<std::string> expected{fs::current_path().string()};
  if (const auto exe = platform::GetExecutablePath(); !exe.empty())
    expected.push_back(fs::path(exe).parent_path().string());
  if (const auto home = platform::GetHomeFolder(); !home.empty()) expected.push_back(home);
  EXPECT_EQ(sources.searchFolders, expected);
  EXPECT_TRUE(static_cast<bool>(sources.registryValue));
}

// What the user is told about where SimConnect is opened and why there.
TEST_F(ResolveEndpointTest, OriginAndAddressSayWhereTheyCameFrom) {
  struct Case {
    const char* name;
    std::optional<std::string> cfg;  // in "work"
    std::map<std::string, std::string> registry;
    DWORD index;
    std::string address;
    std::string origin;  // "<cfg>" stands for the file's path, "<folders>" for the searched ones
  };
  const Case cases[] = {
      {"file decides",
       "[SimConnect]\nAddress=simpc\nPort=4506\n",
       {},
       0,
       "simpc:4506",
       "SimConnect.cfg <cfg>, section [SimConnect]"},
      {"numbered section",
       "[SimConnect.2]\nPort=7\n",
       {},
       2,
       "127.0.0.1:7",
       "SimConnect.cfg <cfg>, section [SimConnect.2]"},
      {"no file, registry port",
       std::nullopt,
       {{"SimConnect_Port_IPv4", "51111"}},
       0,
       "127.0.0.1:51111",
       "no SimConnect.cfg in <folders>; port from the registry value SimConnect_Port_IPv4"},
      {"no file, no registry",
       std::nullopt,
       {},
       0,
       "127.0.0.1:500",
       "no SimConnect.cfg in <folders>; the customary port 500"},
      {"section without Port",
       "[SimConnect]\nAddress=simpc\n",
       {{"SimConnect_Port_IPv6", "51112"}},
       0,
       "simpc:51112",
       "SimConnect.cfg <cfg>, section [SimConnect] (without Port); port from the registry value "
       "SimConnect_Port_IPv6"},
      {"unusable Port",
       "[SimConnect]\nPort=abc\n",
       {},
       0,
       "127.0.0.1:500",
       "SimConnect.cfg <cfg>, section [SimConnect] (its Port is not usable); the customary port 500"},
      {"other section only",
       "[SimConnect.1]\nPort=9\n",
       {},
       0,
       "127.0.0.1:500",
       "SimConnect.cfg <cfg> has no section [SimConnect]; the customary port 500"},
      {"IPv6 literal",
       "[SimConnect]\nProtocol=IPv6\nPort=4506\n",
       {},
       0,
       "[::1]:4506",
       "SimConnect.cfg <cfg>, section [SimConnect]"},
      {"pipe",
       "[SimConnect]\nProtocol=Pipe\nPort=Custom/SimConnect\n",
       {},
       0,
       "\\\\.\\pipe\\Custom/SimConnect",
       "SimConnect.cfg <cfg>, section [SimConnect]"},
      {"local",
       "[SimConnect]\nPort=4506\n",
       {},
       SIMCONNECT_OPEN_CONFIGINDEX_LOCAL,
       "127.0.0.1:500",
       "SimConnect.cfg not read for a local connection; the customary port 500"},
  };
  const std::string cfgPath = (root_ / "work" / "SimConnect.cfg").string();
  const std::string folders =
      (root_ / "work").string() + ", " + (root_ / "exe").string() + ", " + (root_ / "home").string();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove(cfgPath);
    if (c.cfg) WriteCfg("work", *c.cfg);
    registry_ = c.registry;
    std::string origin;
    const auto endpoint = ResolveEndpoint(c.index, sources_, &origin);
    ASSERT_TRUE(endpoint.has_value());
    EXPECT_EQ(EndpointAddress(*endpoint), c.address);
    std::string expected = c.origin;
    if (auto at = expected.find("<cfg>"); at != std::string::npos) expected.replace(at, 5, cfgPath);
    if (auto at = expected.find("<folders>"); at != std::string::npos) expected.replace(at, 9, folders);
    EXPECT_EQ(origin, expected);
  }
}

}  // namespace
}  // namespace simconnect
