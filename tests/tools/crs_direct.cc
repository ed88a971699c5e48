// A straight libmodsecurity evaluation of log lines, written apart from the
// program's own (src/annotate/crs_check.cc), for the test that compares the
// two: one thread, one engine, no memo, its own reading of the line.
//
//   crs_direct LEVEL RULES_DIR < LOG
//
// prints for every line "score<TAB>ids", the ids of the matched rules
// (without the 949 tally rules, at most eight, in matching order)
// blank-separated. The request is what the log holds: method, URI and
// protocol of the quoted request, the Host localhost, and the user agent
// and referrer when they are not "-", nginx's \xHH escapes undone.
#include <modsecurity/modsecurity.h>
#include <modsecurity/rule_message.h>
#include <modsecurity/rules_set.h>
#include <modsecurity/transaction.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <string>
#include <vector>

#include <dirent.h>

namespace {

std::string
unescape(const std::string &s)
{
    std::string out;
    for (size_t i = 0; i < s.size(); i++) {
        if (s[i] == '\\' && i + 3 < s.size() && s[i + 1] == 'x' && isxdigit(static_cast<unsigned char>(s[i + 2])) &&
            isxdigit(static_cast<unsigned char>(s[i + 3]))) {
            out += static_cast<char>(std::stoi(s.substr(i + 2, 2), nullptr, 16));
            i += 3;
        } else {
            out += s[i];
        }
    }
    return out;
}

// The quoted fields of a line, in order.
std::vector<std::string>
quoted_fields(const std::string &line)
{
    std::vector<std::string> fields;
    size_t at = 0;
    while ((at = line.find('"', at)) != std::string::npos) {
        size_t end = line.find('"', at + 1);
        if (end == std::string::npos)
            break;
        fields.push_back(line.substr(at + 1, end - at - 1));
        at = end + 1;
    }
    return fields;
}

void
ignore(void *, const void *)
{
}

}  // namespace

int
main(int argc, char **argv)
{
    if (argc != 3) {
        fprintf(stderr, "usage: crs_direct LEVEL RULES_DIR < LOG\n");
        return 2;
    }
    std::string dir = argv[2];
    std::vector<std::string> files;
    if (DIR *d = opendir(dir.c_str())) {
        while (struct dirent *e = readdir(d)) {
            std::string name = e->d_name;
            if (name.rfind("REQUEST-", 0) == 0 && name.size() > 5 && name.substr(name.size() - 5) == ".conf")
                files.push_back(name);
        }
        closedir(d);
    }
    std::sort(files.begin(), files.end());
    std::string rules = "SecRuleEngine DetectionOnly\n"
                        "SecPcreMatchLimit 1000\nSecPcreMatchLimitRecursion 1000\n"
                        "SecDefaultAction \"phase:1,log,auditlog,pass\"\n"
                        "SecDefaultAction \"phase:2,log,auditlog,pass\"\n"
                        "SecAction \"id:900000,phase:1,nolog,pass,setvar:tx.paranoia_level=" +
                        std::string(argv[1]) +
                        "\"\n"
                        "SecAction \"id:900990,phase:1,nolog,pass,setvar:tx.crs_setup_version=334\"\n";
    for (const std::string &f : files)
        rules += "Include " + dir + "/" + f + "\n";
    rules += "SecRuleRemoveById 920180\nSecRuleRemoveById 920300\n";
    modsecurity::ModSecurity security;
    security.setServerLogCb(ignore);
    modsecurity::RulesSet set;
    if (set.load(rules.c_str()) < 0) {
        fprintf(stderr, "crs_direct: %s\n", set.getParserError().c_str());
        return 2;
    }
    std::string line;
    while (std::getline(std::cin, line)) {
        std::vector<std::string> q = quoted_fields(line);
        std::string request = q.size() > 0 ? q[0] : "";
        std::string referrer = q.size() > 1 ? q[1] : "-";
        std::string agent = q.size() > 2 ? q[2] : "-";
        size_t sp1 = request.find(' ');
        size_t sp2 = request.rfind(' ');
        std::string method = request.substr(0, sp1);
        std::string uri = request.substr(sp1 + 1, sp2 - sp1 - 1);
        std::string protocol = request.substr(sp2 + 1);
        if (protocol.rfind("HTTP/", 0) == 0)
            protocol = protocol.substr(5);
        modsecurity::Transaction t(&security, &set, nullptr);
        t.processConnection("192.0.2.1", 40000, "192.0.2.2", 80);
        t.processURI(unescape(uri).c_str(), unescape(method).c_str(), unescape(protocol).c_str());
        t.addRequestHeader("Host", "localhost");
        if (agent != "-")
            t.addRequestHeader("User-Agent", unescape(agent));
        if (referrer != "-")
            t.addRequestHeader("Referer", unescape(referrer));
        t.processRequestHeaders();
        t.processRequestBody();
        std::unique_ptr<std::string> score = t.m_collections.m_tx_collection->resolveFirst("anomaly_score");
        std::vector<int> ids;
        for (const modsecurity::RuleMessage &m : t.m_rulesMessages) {
            if (m.m_ruleId / 1000 == 949 || std::find(ids.begin(), ids.end(), m.m_ruleId) != ids.end())
                continue;
            if (ids.size() < 8)
                ids.push_back(m.m_ruleId);
        }
        printf("%d\t", score ? atoi(score->c_str()) : 0);
        for (size_t i = 0; i < ids.size(); i++)
            printf(i > 0 ? " %d" : "%d", ids[i]);
        printf("\n");
    }
    return 0;
}
