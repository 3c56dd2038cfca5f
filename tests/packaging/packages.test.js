"use strict";
// The Debian packages as users get them: built by CPack from the build tree, checked by lintian
// and the desktop-entry, AppStream and systemd validators, unpacked and run from the unpacked
// files, and taken through install, upgrade, remove and purge by dpkg in a throwaway root. There
// the maintainer scripts run for real with DPKG_ROOT set, which keeps them away from this
// machine's users and systemd.

const { test, describe, before, after } = require("node:test");
const assert = require("node:assert/strict");
const { execFile, spawn, spawnSync } = require("node:child_process");
const crypto = require("node:crypto");
const fs = require("node:fs");
const os = require("node:os");
const path = require("node:path");
const { promisify } = require("node:util");
const { Desktop, waitFor, QIMU_XTOOL } = require("../shell/lib/desktop");
const { startServer } = require("../support/server");

const SOURCE = path.resolve(__dirname, "../..");
const BUILD = process.env.QIMU_BUILD_DIR || path.join(SOURCE, "build");
const VERSION = "0.2.8";
const asRoot = process.getuid() === 0;
const NEEDS_ROOT = !asRoot && "dpkg and another user's view of the data folder need root";

const work = fs.mkdtempSync(path.join(os.tmpdir(), "qimu-pkg-"));
fs.chmodSync(work, 0o755); // the data-folder check runs the unpacked script as another user
const files = path.join(work, "files"); // both packages unpacked, as installed under /
const debs = {};

async function run(command, args, options = {}) {
  try {
    return await promisify(execFile)(command, args, { maxBuffer: 16 << 20, ...options });
  } catch (e) {
    e.message += `\n${e.stdout || ""}${e.stderr || ""}`;
    throw e;
  }
}

before(async () => {
  const config = path.join(BUILD, "CPackConfig.cmake");
  if (!fs.existsSync(config)) throw new Error(`${config} is missing: configure and build first`);
  await run("cpack", ["--config", config, "-B", path.join(work, "packages")], { cwd: BUILD });
  for (const [key, name] of [["qimu", "qimu"], ["server", "qimu-server"]]) {
    debs[key] = path.join(work, "packages", `${name}_${VERSION}_amd64.deb`);
    await run("dpkg-deb", ["-x", debs[key], files]);
  }
});

after(() => fs.rmSync(work, { recursive: true, force: true }));

const control = async (deb, field) => (await run("dpkg-deb", ["-f", deb, field])).stdout.trim();

test("lintian finds no errors in either package", async () => {
  await run("lintian", ["--fail-on", "error", debs.qimu, debs.server]);
});

test("dependencies come from the libraries each program links", async () => {
  const table = [
    [debs.qimu, ["libgtk-3-0", "libwebkit2gtk-4.1-0", "libsecret-1-0"]],
    [debs.server, ["libsqlite3-0", "libsodium23", "systemd | systemd-standalone-sysusers"]],
  ];
  for (const [deb, expected] of table) {
    assert.equal(await control(deb, "Version"), VERSION);
    const depends = await control(deb, "Depends");
    for (const name of expected) assert.ok(depends.includes(name), `${path.basename(deb)}: ${depends}`);
  }
});

describe("qimu", () => {
  const share = path.join(files, "usr/share");
  const qimu = path.join(files, "usr/bin/qimu");

  test("the desktop entry and the AppStream data validate", async () => {
    await run("desktop-file-validate", [path.join(share, "applications/app.qimu.todo.desktop")]);
    const metainfo = path.join(share, "metainfo/app.qimu.todo.metainfo.xml");
    await run("appstreamcli", ["validate", "--no-net", metainfo]);
    assert.match(fs.readFileSync(metainfo, "utf8"), new RegExp(`<release version="${VERSION}" date="\\d{4}-\\d\\d-\\d\\d"/>`));
  });

  test("icons: every PNG has its folder's size, and the window icon is the same artwork", async () => {
    const hicolor = path.join(share, "icons/hicolor");
    const sizes = fs.readdirSync(hicolor).filter((d) => /^\d+x\d+$/.test(d));
    assert.ok(sizes.length >= 8, sizes.join());
    for (const dir of sizes) {
      const png = fs.readFileSync(path.join(hicolor, dir, "apps/app.qimu.todo.png"));
      assert.equal(`${png.readUInt32BE(16)}x${png.readUInt32BE(20)}`, dir);
    }
    const svg = path.join(hicolor, "scalable/apps/app.qimu.todo.svg");
    const rendered = path.join(work, "icon-1024.png");
    await run("rsvg-convert", ["-w", "1024", "-h", "1024", "-o", rendered, svg]);
    // Differing pixels beyond a small tolerance: 0 unless icon.png was not rendered again.
    const r = spawnSync("compare", ["-metric", "AE", "-fuzz", "2%", rendered,
      path.join(SOURCE, "host/resources/icon.png"), "null:"], { encoding: "utf8" });
    assert.equal(parseFloat(r.stderr), 0, `host/resources/icon.png differs from the packaged SVG: ${r.stderr}`);
  });

  test("qimu --help and its man page describe the same options", async () => {
    const { stdout } = await run(qimu, ["--help"]);
    assert.match(stdout, /^Usage: qimu /);
    const man = await run("man", ["--warnings", "-l", path.join(share, "man/man1/qimu.1.gz")],
      { env: { ...process.env, MANWIDTH: "200", LC_ALL: "C.UTF-8" } });
    assert.equal(man.stderr, "");
    for (const option of stdout.match(/^ {2}--[a-z]+/gm)) assert.ok(man.stdout.includes(option.trim()), option);
    assert.match(man.stdout, /栖木待办/);
    assert.equal((await run(qimu, ["--version"])).stdout.trim(), `栖木待办 ${VERSION}`);
  });

  test("the desktop entry opens the installed qimu, and shows its window when launched again", async (t) => {
    const desktop = await Desktop.start({ keyring: false, bus: true });
    let pid = null;
    t.after(async () => {
      if (pid) process.kill(pid, "SIGTERM");
      await desktop.stop();
    });
    // GLib's launcher reads the entry as a desktop menu does: TryExec, Exec and its field codes.
    // qimu inherits the launcher's output streams, so only the launcher's exit is awaited.
    const launch = async () => {
      const launcher = spawn("gio", ["launch", path.join(share, "applications/app.qimu.todo.desktop")], {
        env: { ...desktop.env, PATH: `${path.join(files, "usr/bin")}:${process.env.PATH}` },
        stdio: "ignore",
      });
      assert.equal(await new Promise((resolve) => launcher.on("exit", resolve)), 0);
    };
    await launch();
    const win = await waitFor(() => desktop.findWindow("栖木待办"), "the main window", 30000);
    pid = Number((await desktop.x("xdotool", ["getwindowpid", win])).trim());
    assert.equal(fs.readlinkSync(`/proc/${pid}/exe`), qimu);
    // Docks and task bars match the window to the entry (its name and icon) by this class.
    const entry = fs.readFileSync(path.join(share, "applications/app.qimu.todo.desktop"), "utf8");
    const wmClass = /^StartupWMClass=(.+)$/m.exec(entry)[1];
    assert.match(await desktop.x("xprop", ["-id", win, "WM_CLASS"]), new RegExp(`"${wmClass}"`));

    // From the menu again while it hides in the tray: the running window comes back.
    await desktop.x(QIMU_XTOOL, ["close", win]);
    await waitFor(async () => !(await desktop.isMapped(win)), "the window to hide");
    await launch();
    await waitFor(() => desktop.isMapped(win), "the running window to show again");
  });
});

describe("qimu-server", () => {
  const server = path.join(files, "usr/bin/qimu-server");
  const checkDataDir = path.join(files, "usr/libexec/qimu-server/check-data-dir");

  test("systemd accepts the system and the user unit", async () => {
    // The user unit is checked as a system unit too: systemd-analyze reads user units only
    // inside a user session, and every key it uses is valid in both.
    fs.copyFileSync(path.join(files, "usr/lib/systemd/user/qimu-server.service"),
      path.join(files, "lib/systemd/system/qimu-server-user.service"));
    try {
      await run("systemd-analyze", ["verify", `--root=${files}`, "--recursive-errors=no", "--man=no",
        "qimu-server.service", "qimu-server-user.service"]);
    } finally {
      fs.rmSync(path.join(files, "lib/systemd/system/qimu-server-user.service"));
    }
  });

  test("the installed server answers GET /api/catalog/branding", async (t) => {
    const s = await startServer({ bin: server, devSms: false });
    t.after(() => s.stop());
    const res = await fetch(`${s.apiBase}/catalog/branding`);
    assert.equal(res.status, 200);
    const body = await res.json();
    assert.equal(body.ok, true);
  });

  test("the man page documents the commands of qimu-server --help", async () => {
    const { stdout } = await run(server, ["--help"]);
    const man = await run("man", ["-l", path.join(files, "usr/share/man/man1/qimu-server.1.gz")],
      { env: { ...process.env, MANWIDTH: "200", LC_ALL: "C.UTF-8" } });
    const words = new Set(stdout.match(/^ {2}(--)?[a-z][a-z-]+/gm).map((w) => w.trim()));
    assert.ok(words.has("add-user") && words.has("--data"), [...words].join());
    for (const word of words) assert.ok(man.stdout.includes(word), word);
    assert.match(man.stdout, /sudo -u qimu-server/);
  });

  test("the unit's data-folder check refuses folders the service user cannot write", { skip: NEEDS_ROOT }, async () => {
    const base = fs.mkdtempSync(path.join(os.tmpdir(), "qimu-datadir-"));
    fs.chmodSync(base, 0o755);
    const nobody = Number(spawnSync("id", ["-u", "nobody"], { encoding: "utf8" }).stdout);
    const folder = (name, owner) => {
      const dir = path.join(base, name);
      fs.mkdirSync(dir, { recursive: true });
      if (owner === "nobody") fs.chownSync(dir, nobody, 65534);
      return dir;
    };
    const fileIn = (dir, name, owner) => {
      fs.writeFileSync(path.join(dir, name), "x");
      if (owner === "nobody") fs.chownSync(path.join(dir, name), nobody, 65534);
    };
    const cases = [
      ["a new folder in a writable parent", () => path.join(folder("parent-ok", "nobody"), "data"), null],
      ["a new folder in a read-only parent", () => path.join(folder("parent-ro", "root"), "a/data"), /parent-ro is not writable/],
      ["the service's own folder and files", () => {
        const dir = folder("own", "nobody");
        fileIn(dir, "qimu.db", "nobody");
        folder("own/uploads/avatars", "nobody");
        fs.chownSync(path.join(dir, "uploads"), nobody, 65534);
        return dir;
      }, null],
      ["a folder of another user", () => folder("foreign", "root"), /foreign is not writable by nobody/],
      ["a database left by root", () => {
        const dir = folder("root-db", "nobody");
        fileIn(dir, "qimu.db", "root");
        return dir;
      }, /root-db\/qimu\.db is not writable by nobody/],
      ["an uploads folder left by root", () => {
        const dir = folder("root-uploads", "nobody");
        folder("root-uploads/uploads", "root");
        return dir;
      }, /root-uploads\/uploads is not writable/],
      ["a file in place of the folder", () => {
        fileIn(folder("file", "nobody"), "data", "nobody");
        return path.join(base, "file/data");
      }, /is not a folder/],
    ];
    try {
      for (const [name, make, refusal] of cases) {
        const r = spawnSync("setpriv", ["--reuid=nobody", "--regid=nogroup", "--clear-groups", checkDataDir, make()],
          { encoding: "utf8" });
        if (refusal) {
          assert.equal(r.status, 1, name);
          assert.match(r.stderr, /^qimu-server: cannot start: /, name);
          assert.match(r.stderr, refusal, name);
        } else {
          assert.equal(r.status, 0, `${name}: ${r.stderr}`);
        }
      }
    } finally {
      fs.rmSync(base, { recursive: true, force: true });
    }
  });

  test("dpkg: upgrade and remove keep the data and local options, purge deletes the data", { skip: NEEDS_ROOT }, async () => {
    const root = path.join(work, "root");
    const admin = path.join(root, "var/lib/dpkg");
    for (const dir of ["info", "updates", "triggers"]) fs.mkdirSync(path.join(admin, dir), { recursive: true });
    fs.writeFileSync(path.join(admin, "status"), "");
    const dpkg = (...args) => run("dpkg", [`--root=${root}`, "--force-script-chrootless", "--force-depends", ...args]);
    const status = async () => (await run("dpkg-query", [`--root=${root}`, "-W", "-f", "${Version} ${db:Status-Abbrev}", "qimu-server"])).stdout.trim();
    const data = path.join(root, "var/lib/qimu-server");
    const options = path.join(root, "etc/default/qimu-server");
    const fingerprint = () => fs.readdirSync(data, { recursive: true }).sort().map((name) => {
      const file = path.join(data, name);
      return fs.statSync(file).isFile() ? `${name} ${crypto.createHash("sha256").update(fs.readFileSync(file)).digest("hex")}` : name;
    }).join("\n");

    // An earlier release: the same package with a lower version.
    const unpacked = path.join(work, "earlier");
    await run("dpkg-deb", ["-R", debs.server, unpacked]);
    const controlFile = path.join(unpacked, "DEBIAN/control");
    fs.writeFileSync(controlFile, fs.readFileSync(controlFile, "utf8").replace(`Version: ${VERSION}`, "Version: 0.2.7"));
    const earlier = path.join(work, "qimu-server_0.2.7_amd64.deb");
    await run("dpkg-deb", ["--root-owner-group", "-b", unpacked, earlier]);

    await dpkg("-i", earlier);
    assert.equal(await status(), "0.2.7 ii");
    assert.match(fs.readFileSync(path.join(root, "etc/passwd"), "utf8"), /^qimu-server:x:\d+:\d+:[^:]*:\/var\/lib\/qimu-server:\/usr\/sbin\/nologin$/m);
    assert.equal(fs.readlinkSync(path.join(root, "etc/systemd/system/multi-user.target.wants/qimu-server.service")),
      "/lib/systemd/system/qimu-server.service", "the service is not enabled");

    // The operator creates an account and changes the options.
    const created = spawnSync(path.join(root, "usr/bin/qimu-server"), ["--data", data, "add-user", "alice"], { input: "alice-password\n" });
    assert.equal(created.status, 0, String(created.stderr));
    const before = fingerprint();
    assert.match(before, /qimu\.db /);
    assert.match(before, /secret\.key /);
    fs.appendFileSync(options, 'QIMU_SERVER_OPTS="--host 0.0.0.0 --port 3100"\n');
    const edited = fs.readFileSync(options, "utf8");

    await dpkg("-i", debs.server);
    assert.equal(await status(), `${VERSION} ii`);
    assert.equal(fingerprint(), before, "upgrade changed the data folder");
    assert.equal(fs.readFileSync(options, "utf8"), edited, "upgrade replaced the edited options");

    await dpkg("-r", "qimu-server");
    assert.equal(await status(), `${VERSION} rc`);
    assert.ok(!fs.existsSync(path.join(root, "usr/bin/qimu-server")));
    assert.equal(fingerprint(), before, "remove changed the data folder");
    assert.equal(fs.readFileSync(options, "utf8"), edited, "remove dropped the options");

    await dpkg("-P", "qimu-server");
    assert.ok(!fs.existsSync(data), "purge kept the data folder");
    assert.ok(!fs.existsSync(options), "purge kept the options");
  });
});
