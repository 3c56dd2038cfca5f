// add-user, grant-points, grant-days: accounts, their points and their membership.
#include <termios.h>
#include <unistd.h>

#include <cstdio>
#include <iostream>

#include "cli/command.h"
#include "cli/support.h"
#include "context.h"
#include "validation.h"

namespace qimu {

namespace {

// One line from standard input, without echo when it is a terminal.
std::string readPassword() {
    termios saved{};
    bool tty = isatty(STDIN_FILENO) && tcgetattr(STDIN_FILENO, &saved) == 0;
    if (tty) {
        std::fputs("Password: ", stderr);
        termios quiet = saved;
        quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO);
        tcsetattr(STDIN_FILENO, TCSAFLUSH, &quiet);
    }
    std::string line;
    std::getline(std::cin, line);
    if (tty) {
        tcsetattr(STDIN_FILENO, TCSAFLUSH, &saved);
        std::fputs("\n", stderr);
    }
    if (!line.empty() && line.back() == '\r') line.pop_back();
    return line;
}

void printWallet(const std::string& who, const Wallet& w) {
    const Membership& m = w.member;
    std::printf("%s: %lld points; membership %s", who.c_str(), static_cast<long long>(w.points),
                m.tier.c_str());
    if (m.active && !m.lifetime)
        std::printf(" until %s (%lld days left)", localDateTime(m.expiresAt).c_str(),
                    static_cast<long long>(m.daysLeft));
    std::printf("\n");
}

int addUser(const CommandArgs& a) {
    const std::string& name = a.positional[0];
    if (!isUserName(name))
        return complain("add-user",
                        "the name must have 2 to 32 characters, no spaces, and not only digits", 2);
    std::string password = readPassword();
    if (!isPassword(password))
        return complain("add-user", "the password must have 6 to 64 characters", 2);
    Context ctx(a.dataDir, a.database);
    if (ctx.db.accounts.findByLogin(name))
        return complain("add-user", "an account named " + name + " already exists");
    auto account = ctx.db.accounts.create("user", name, hashPassword(password), nowMs());
    std::printf("created account %s (uid %s)\n", name.c_str(), account.uid.c_str());
    return 0;
}

int grantPoints(const CommandArgs& a) {
    auto points = wholeNumber(a.positional[1]);
    constexpr std::int64_t kMax = 1'000'000'000;
    if (!points || *points == 0 || *points > kMax || *points < -kMax)
        return complain("grant-points", "POINTS must be a whole number other than 0", 2);
    std::string reason = trim(a.value("--reason").value_or(""));
    if (!isPlainText(reason) || *utf8Length(reason) > 100)
        return complain("grant-points", "--reason must be one line of at most 100 characters", 2);
    Context ctx(a.dataDir, a.database);
    auto account = ctx.db.accounts.findForOperator(a.positional[0]);
    if (!account) return complain("grant-points", "no account " + a.positional[0]);
    auto wallet = ctx.db.wallets.grantPoints(account->uid, *points, reason, nowMs());
    if (!wallet) return complain("grant-points", "the balance cannot drop below 0");
    printWallet(account->uid, *wallet);
    return 0;
}

int grantDays(const CommandArgs& a) {
    std::string tier = a.value("--tier").value_or("");
    if (!tier.empty() && tier != "pro" && tier != "yearly" && tier != "lifetime")
        return complain("grant-days", "--tier must be pro, yearly or lifetime", 2);
    auto days = wholeNumber(a.positional[1]);
    if (!days || *days < (tier == "lifetime" ? 0 : 1) || *days > 36500)
        return complain("grant-days", "DAYS must be a whole number from 1 to 36500", 2);
    Context ctx(a.dataDir, a.database);
    auto account = ctx.db.accounts.findForOperator(a.positional[0]);
    if (!account) return complain("grant-days", "no account " + a.positional[0]);
    printWallet(account->uid, ctx.db.wallets.grantMembership(account->uid, *days, tier, nowMs()));
    return 0;
}

}  // namespace

std::vector<CommandSpec> accountCommands() {
    return {
        {"add-user",
         "NAME",
         "create an account that signs in with a password",
         "The password (6 to 64 characters) is read from standard input, one line, never from\n"
         "the command line:\n"
         "  printf '%s\\n' \"$PW\" | qimu-server add-user alice\n",
         {},
         {},
         1,
         1,
         addUser},
        {"grant-points",
         "ACCOUNT POINTS [--reason TEXT]",
         "add (or with a minus, take) points",
         "The change appears in the account's points history as \"后台调整\" with the reason\n"
         "beneath it. The balance never drops below 0.\n"
         "  qimu-server grant-points 13800138000 200 --reason '内测奖励'\n",
         {"--reason"},
         {},
         2,
         2,
         grantPoints},
        {"grant-days",
         "ACCOUNT DAYS [--tier pro|yearly|lifetime]",
         "add membership days",
         "The days follow the end of a running membership, or start today. --tier sets the\n"
         "membership's kind (default: keep a running one's, else pro); lifetime makes it\n"
         "permanent (DAYS may then be 0).\n"
         "  qimu-server grant-days alice 30\n",
         {"--tier"},
         {},
         2,
         2,
         grantDays},
    };
}

}  // namespace qimu
