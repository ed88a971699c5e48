# The peer of the CSV export: turns raw log lines into the same twelve
# columns, text fields quoted with their double quotes doubled.
#   mawk -v source=PATH -f to_csv.awk FILE > OUT
function quoted(text) {
    gsub(/"/, "\"\"", text)
    return "\"" text "\""
}
BEGIN {
    FS = "\""
    split("Jan Feb Mar Apr May Jun Jul Aug Sep Oct Nov Dec", names, " ")
    for (m = 1; m <= 12; m++)
        month[names[m]] = sprintf("%02d", m)
    # A fixed parse time: the export writes the time each line was read.
    stamp = quoted("2025-01-01 00:00:00")
    print "datetime,message,timestamp_desc,ip_address,method,url_path,status_code,bytes_sent,referrer,user_agent,parsing_timestamp,tag"
}
{
    split($1, head, " ")
    t = substr(head[4], 2)
    when = substr(t, 8, 4) "-" month[substr(t, 4, 3)] "-" substr(t, 1, 2) "T" substr(t, 13, 8) "+00:00"
    split($2, request, " ")
    split($3, numbers, " ")
    print quoted(when) "," quoted(source) ",\"NGINX Audit Log\"," quoted(head[1]) "," quoted(request[1]) "," \
        quoted(request[2]) "," numbers[1] + 0 "," numbers[2] + 0 "," quoted($4) "," quoted($6) "," stamp ","
}
