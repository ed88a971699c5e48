# The peer of the filter count: counts the raw lines that pass the same twelve
# filters (status 200, 304 or 404; URL holding /images/, .php or /blog/;
# method holding "get" or "head"; user agent holding neither "bot" nor
# "spider"; time of day from 22:00:00 to 06:00:00; not suspicious), every text
# test blind to case. The suspicion test is a shortened stand-in for the
# annotation rules.
#   mawk -f filter_count.awk FILE
BEGIN { FS = "\"" }
{
    split($3, numbers, " ")
    status = numbers[1]
    if (status != 200 && status != 304 && status != 404)
        next
    split($2, request, " ")
    method = tolower(request[1])
    url = tolower(request[2])
    if (!index(url, "/images/") && !index(url, ".php") && !index(url, "/blog/"))
        next
    if (!index(method, "get") && !index(method, "head"))
        next
    agent = tolower($6)
    if (index(agent, "bot") || index(agent, "spider"))
        next
    open = index($1, "[")
    clock = substr($1, open + 13, 2) substr($1, open + 16, 2) substr($1, open + 19, 2)
    if (clock > "060000" && clock < "220000")
        next
    if (length(url) > 256 || url ~ /\.git|\.env|wp-admin|wp-login|phpmyadmin|\/admin|\.\.\/|%2e%2e|select%20|union%20|<script|%3cscript|\.bak|\.sql|\.log|\.php\?|shell|cmd=/)
        next
    if (agent ~ /nmap|sqlmap|nikto|masscan|python-requests|curl\/|wget\//)
        next
    count++
}
END { print count + 0 }
