// zqext keygen, sign and doctor --trust: a key pair whose private half only
// its owner reads; a signature that openssl verifies over the documented
// message, written into the manifest without touching anything else; and a
// doctor that checks signatures as a host trusting the given keys does.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "ZQExtensionKit/security/ZQEUtility.h"
#include "base/base64.h"
#include "tests/plugins/TestPlugin.h"
#include "tests/support/Installation.h"
#include "tests/support/ScopedTempDir.h"
#include "tests/support/SignKeys.h"
#include "tests/tools/ZqextTestSupport.h"

namespace zqextensionkit {
namespace test {
namespace {

std::string Read(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

unsigned Mode(const std::filesystem::path& path) {
  struct stat info;
  return stat(path.c_str(), &info) == 0 ? info.st_mode & 07777 : 0;
}

std::string PluginBytes() {
  return Read(std::filesystem::path(ZQ_TEST_PLUGIN_DIR) / kGreetingPluginFile);
}

TEST(ZqextSigningTest, KeygenWritesAPairWhosePrivateHalfOnlyItsOwnerReads) {
  ScopedTempDir dir;
  const auto priv = dir.path() / "sign.key";
  const auto pub = dir.path() / "sign.pub";
  ProgramRun run = RunZqext({"keygen", priv.string(), pub.string()});
  ASSERT_EQ(0, run.status) << run.err;
  EXPECT_EQ(0600u, Mode(priv));
  EXPECT_EQ(0u, Mode(pub) & 0022) << "the umask applies";
  const std::string private_pem = Read(priv);
  EXPECT_EQ(0u, private_pem.find("-----BEGIN PRIVATE KEY-----"));
  EXPECT_EQ(std::string::npos, run.out.find("PRIVATE KEY"));
  EXPECT_EQ(std::string::npos,
            run.out.find(private_pem.substr(28, 20)));  // Never printed.
  // openssl derives the same public key from the private one.
  std::string derived, error;
  EXPECT_EQ(0, RunProcess("openssl", {"pkey", "-in", priv.string(), "-pubout"},
                          {}, {}, &derived, &error));
  EXPECT_EQ(derived, Read(pub));

  // Never overwritten.
  for (const auto& args :
       {std::vector<std::string>{priv.string(), (dir.path() / "x").string()},
        std::vector<std::string>{(dir.path() / "y").string(), pub.string()}}) {
    run = RunZqext({"keygen", args[0], args[1]});
    EXPECT_EQ(1, run.status);
    EXPECT_NE(std::string::npos, run.err.find("exists")) << run.err;
  }
  EXPECT_EQ(private_pem, Read(priv));
  EXPECT_FALSE(std::filesystem::exists(dir.path() / "y"));
}

// The manifest "as written" before signing, with @MD5@ and @SIGN@ where the
// signed manifest has the digest and the signature.
struct ManifestCase {
  const char* name;
  std::string before;
  std::string after;
};

TEST(ZqextSigningTest, SignRewritesOnlyTheDigestAndSignature) {
  const std::string head = "{\n  \"id\": \"com.example.greeting\",\n";
  const ManifestCase cases[] = {
      {"members present",
       head + "  \"version\": \"1.0.0\",\n  \"mainEntry\": \"lib/plugin.so\",\n"
              "  \"libFileMD5\": \"old\",\n  \"signMD5\": \"old\",\n"
              "  \"extensionPoints\": []\n}\n",
       head + "  \"version\": \"1.0.0\",\n  \"mainEntry\": \"lib/plugin.so\",\n"
              "  \"libFileMD5\": \"@MD5@\",\n  \"signMD5\": \"@SIGN@\",\n"
              "  \"extensionPoints\": []\n}\n"},
      {"members absent: after mainEntry, written like their neighbours",
       head +
           "    \"mainEntry\" :  \"lib/plugin.so\",\n    \"version\": \"1.0.0\""
           "\n}",
       head + "    \"mainEntry\" :  \"lib/plugin.so\",\n    \"libFileMD5\" :  "
              "\"@MD5@\",\n    \"signMD5\" :  \"@SIGN@\",\n    \"version\": "
              "\"1.0.0\"\n}"},
      {"one line, an escaped name, another type, a nested signMD5",
       "{\"mainEntry\":\"lib/plugin.so\",\"extensionPoints\":[{\"id\":\"p\","
       "\"signMD5\":\"x\"}],\"libFile\\u004dD5\":5,\"version\":\"1.0.0\","
       "\"id\":\"com.example.greeting\"}",
       "{\"mainEntry\":\"lib/plugin.so\",\"extensionPoints\":[{\"id\":\"p\","
       "\"signMD5\":\"x\"}],\"libFile\\u004dD5\":\"@MD5@\",\"signMD5\":"
       "\"@SIGN@\",\"version\":\"1.0.0\",\"id\":\"com.example.greeting\"}"},
      {"a member twice: both rewritten, as the last one wins",
       head +
           "  \"signMD5\": \"a\", \"version\": \"1.0.0\", \"signMD5\": \"b\","
           "\n  \"mainEntry\": \"lib/plugin.so\"}",
       head + "  \"signMD5\": \"@SIGN@\", \"version\": \"1.0.0\", \"signMD5\": "
              "\"@SIGN@\",\n  \"mainEntry\": \"lib/plugin.so\",\n  "
              "\"libFileMD5\": "
              "\"@MD5@\"}"},
  };
  ScopedTempDir dir;
  const SignKeyPair key = NewEd25519KeyPair();
  const std::string key_file = dir.WriteFile("sign.key", key.private_pem);
  const std::string pub_file = dir.WriteFile("sign.pub", key.public_pem);
  const std::string library = PluginBytes();
  std::string md5;
  ZQEUtility_MD5_String(library, md5);
  const std::string message = LibraryMessage(
      Sha256Hex(library), "com.example.greeting", "1.0.0", "lib/plugin.so");
  const std::string sign = SignBase64(key.private_pem, message);
  for (const ManifestCase& c : cases) {
    SCOPED_TRACE(c.name);
    ScopedTempDir package;
    package.WriteFile("manifest.json", c.before);
    std::filesystem::create_directory(package.path() / "lib");
    package.WriteFile("lib/plugin.so", library);
    const ProgramRun run =
        RunZqext({"sign", "--key", key_file, package.path().string()});
    ASSERT_EQ(0, run.status) << run.err;
    std::string expected = c.after;
    for (const auto& [from, to] :
         {std::make_pair("@MD5@", md5), std::make_pair("@SIGN@", sign)}) {
      for (size_t at; (at = expected.find(from)) != std::string::npos;)
        expected.replace(at, std::string(from).size(), to);
    }
    EXPECT_EQ(expected, Read(package.path() / "manifest.json"));
  }

  // openssl verifies what zqext signed, over the documented message.
  ScopedTempDir work;
  const std::string message_file = work.WriteFile("message", message);
  std::string raw;
  ASSERT_TRUE(base::Base64Decode(sign, &raw));
  const std::string signature_file = work.WriteFile("signature", raw);
  std::string out, error;
  EXPECT_EQ(
      0, RunProcess("openssl",
                    {"pkeyutl", "-verify", "-rawin", "-pubin", "-inkey",
                     pub_file, "-in", message_file, "-sigfile", signature_file},
                    {}, {}, &out, &error))
      << out;
}

TEST(ZqextSigningTest, SignRefusesWhatItCannotSignAndLeavesTheManifest) {
  ScopedTempDir dir;
  const SignKeyPair key = NewEd25519KeyPair();
  std::string rsa_private;
  NewOtherPublicKeyPem("RSA", &rsa_private);
  const std::string ed25519 = dir.WriteFile("ed25519.key", key.private_pem);
  const std::string rsa = dir.WriteFile("rsa.key", rsa_private);
  const std::string pub = dir.WriteFile("ed25519.pub", key.public_pem);
  const struct {
    const char* name;
    std::vector<std::string> options;
    std::string manifest;  // Empty: none.
    int status;
    const char* error;
  } cases[] = {
      {"no key",
       {},
       R"({"mainEntry": "lib/plugin.so"})",
       2,
       "give the private key file with --key"},
      {"rsa key",
       {"--key", rsa},
       R"({"mainEntry": "lib/plugin.so"})",
       1,
       "rsa.key: not an unencrypted Ed25519 private key"},
      {"public key",
       {"--key", pub},
       R"({"mainEntry": "lib/plugin.so"})",
       1,
       "ed25519.pub: not an unencrypted Ed25519 private key"},
      {"no manifest", {"--key", ed25519}, "", 1, "manifest.json: "},
      {"not an object", {"--key", ed25519}, "[]", 1, "not a JSON object"},
      {"no main entry",
       {"--key", ed25519},
       R"({"id": "a"})",
       1,
       "no \"mainEntry\": nothing to sign"},
      {"outside",
       {"--key", ed25519},
       R"({"mainEntry": "../plugin.so"})",
       1,
       "is not a path inside the package"},
      {"missing",
       {"--key", ed25519},
       R"({"mainEntry": "lib/none.so"})",
       1,
       "\"mainEntry\" lib/none.so is missing"},
      {"line break",
       {"--key", ed25519},
       R"({"id": "a\nversion=2", "mainEntry": "lib/plugin.so"})",
       1,
       "holds a line break; it cannot be signed"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ScopedTempDir package;
    if (!c.manifest.empty())
      package.WriteFile("manifest.json", c.manifest);
    std::filesystem::create_directory(package.path() / "lib");
    package.WriteFile("lib/plugin.so", "library");
    std::vector<std::string> args = {"sign"};
    args.insert(args.end(), c.options.begin(), c.options.end());
    args.push_back(package.path().string());
    const ProgramRun run = RunZqext(args);
    EXPECT_EQ(c.status, run.status);
    EXPECT_NE(std::string::npos, run.err.find(c.error)) << run.err;
    EXPECT_EQ(c.manifest, Read(package.path() / "manifest.json"));
  }
}

TEST(ZqextSigningTest, DoctorChecksSignaturesAsATrustingHostDoes) {
  ScopedTempDir keys;
  const SignKeyPair signer = NewEd25519KeyPair();
  const SignKeyPair other = NewEd25519KeyPair();
  const std::string signer_key =
      keys.WriteFile("signer.key", signer.private_pem);
  const std::string signer_pub =
      keys.WriteFile("signer.pub", signer.public_pem);
  const std::string other_pub = keys.WriteFile("other.pub", other.public_pem);
  const std::string rsa_pub =
      keys.WriteFile("rsa.pub", NewOtherPublicKeyPem("RSA"));

  Installation installation;
  ASSERT_TRUE(installation.ok());
  const std::string library = PluginBytes();
  std::string md5;
  ZQEUtility_MD5_String(library, md5);
  const char* packages[] = {"signed", "unsigned", "tampered"};
  for (const char* name : packages) {
    installation.WriteFile(std::string("extensions/") + name + "/lib/plugin.so",
                           library);
    installation.WriteManifest(
        name, std::string(R"({"id": ")") + name +
                  R"(", "version": "1.0.0", "mainEntry": "lib/plugin.so", )" +
                  R"("libFileMD5": ")" + md5 + R"("})");
  }
  installation.WriteAdapterMapping("{}");
  installation.WriteConfig(
      R"({"artifacts": ["signed", "unsigned", "tampered"]})");
  for (const char* name : {"signed", "tampered"}) {
    const ProgramRun run =
        RunZqext({"sign", "--key", signer_key,
                  (installation.extensions_dir() / name).string()});
    ASSERT_EQ(0, run.status) << run.err;
  }
  // The package's version changed after signing; its MD5 still matches.
  const auto tampered =
      installation.extensions_dir() / "tampered" / "manifest.json";
  std::string text = Read(tampered);
  text.replace(text.find("1.0.0"), 5, "2.0.0");
  installation.WriteFile("extensions/tampered/manifest.json", text);

  const std::string refused =
      ": a host that checks signatures with these keys refuses lib/plugin.so";
  const struct {
    const char* name;
    std::vector<std::string> trust;
    std::vector<std::string> expected;  // In the report, in order.
  } cases[] = {
      {"trusting the signer, among others",
       {other_pub, signer_pub},
       {"extensions/signed/manifest.json\n",
        "ok       entry library lib/plugin.so: signed by a trusted key",
        "extensions/unsigned/manifest.json\n",
        "problem  no \"signMD5\"" + refused,
        "extensions/tampered/manifest.json\n",
        "problem  \"signMD5\" is not a signature by a trusted key of "
        "lib/plugin.so"}},
      {"trusting another key",
       {other_pub},
       {"extensions/signed/manifest.json\n",
        "problem  \"signMD5\" is not a signature by a trusted key"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::string> args = {"doctor"};
    for (const std::string& key : c.trust)
      args.insert(args.end(), {"--trust", key});
    args.push_back(installation.dir().string());
    const ProgramRun run = RunZqext(args);
    EXPECT_EQ(1, run.status) << run.err;
    size_t at = 0;
    for (const std::string& line : c.expected) {
      at = run.out.find(line, at);
      ASSERT_NE(std::string::npos, at) << line << "\n" << run.out;
    }
  }

  const ProgramRun run =
      RunZqext({"doctor", "--trust", rsa_pub, installation.dir().string()});
  EXPECT_EQ(2, run.status);
  EXPECT_NE(std::string::npos,
            run.err.find("rsa.pub: not an Ed25519 public key in PEM"))
      << run.err;
}

}  // namespace
}  // namespace test
}  // namespace zqextensionkit
