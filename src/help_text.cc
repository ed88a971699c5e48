// The help page. The lines without the program name go out as blocks of
// literals, one literal per screen line, so the source reads like the page;
// the usage lines are formats of their own, with the name as an argument.
#include "help_text.h"

#include <cstdio>

// Writes the page in five runs, fputs blocks alternating with printf lines, all to stdout, so the
// order of the calls is the order on screen. fputs adds no newline, so the last literal of a block
// needs its own \n or the next line is glued to it. It also takes a percent sign as it stands,
// while in the printf lines a literal one must be doubled. program_name must be a terminated
// string, not null: it is printed nine times. The function only prints and returns; ending the run
// is left to the caller.
void
print_help(const char *program_name)
{
    // clang-format off
    fputs(
"\n"
"NGINX QUENDRIL\n"
"Verwendung:\n",
          stdout);
    // In the six usage formats the description starts 51 columns after the name, so the
    // descriptions line up for a name of any length. A longer flag part must take its room from
    // the spaces behind it: -i is followed by 25 spaces, -i -f [FILTER...] by 10. The name is
    // passed as an argument, so a percent sign in it is printed and not read as a conversion.
    printf("  %s <LOGDATEI|VERZEICHNIS> -i                         Interaktiver Modus (Filter/Analyse/Export)\n", program_name);
    printf("  %s <LOGDATEI|VERZEICHNIS> -i -f [FILTER...]          Interaktiv mit vorgemerkten Filtern\n", program_name);
    printf("  %s <LOGDATEI|VERZEICHNIS> -e <DATEINAME(optional)>   Export generieren\n", program_name);
    printf("  %s <LOGDATEI|VERZEICHNIS> -e -f [FILTER...]          Export mit Filtern\n", program_name);
    printf("  %s <LOGDATEI|VERZEICHNIS> -f [FILTER...]             Nur Kommandozeilen-Filter\n", program_name);
    // The 24 spaces after the name cover the path placeholder of the other lines, 22 columns, and
    // the blank on each side of it, so -h stands under the other flags.
    printf("  %s                        -h                         Diese Hilfe anzeigen\n", program_name);
    // The eight filters listed under -f are the eight terms that filter_total adds up; --crs-score
    // is kept out of that sum and stands under the extended options. In the time examples a * is
    // the -1 wildcard of LogTime. The night range 22 to 06 crosses midnight because 22 > 6: 23:15
    // passes by the start and 03:00 by the end, while 12:00 fails both. The August range compares
    // year and month alone. No example sets a date field at the end that is open at the start,
    // which would make validate_time_filter ask before taking the range.
    fputs(
"\n"
"Argumente:\n"
"  <LOGDATEI|VERZEICHNIS>   Pfad zu einer einzelnen *.log Datei ODER zu einem Ordner,\n"
"                           der eine oder mehrere *.log / *.log.N Dateien enthält.\n"
"\n"
"Flags:\n"
"  -i   Startet interaktiven Modus mit Filtern (Status, Methode, IP, Zeitraum,\n"
"       User-Agent, URL-Teilstring, Annotationen), Vorschau, Statistiken und CSV-Export (Timesketch).\n"
"  -e   Generiert Timesketch-kompatible CSV-Datei, nimmt optional Dateinamen entgegen.\n"
"  -f   Aktiviert Kommandozeilen-Filter. Kann mit -i oder -e kombiniert werden.\n"
"  -v   Verbose-Modus für detaillierte Debug-Informationen.\n"
"  -h   Zeigt diese Hilfe an.\n"
"\n"
"KOMMANDOZEILEN-FILTER (nur mit -f Flag):\n"
"  --status=CODE[,CODE...]      HTTP-Status-Codes (z.B. 200,404,500)\n"
"  --ip=ADRESSE[,ADRESSE...]    IP-Adressen (exakte Übereinstimmung)\n"
"  --method=METHODE[,METHODE...]  HTTP-Methoden (z.B. GET,POST,ATYPICAL)\n"
"  --useragent=TEXT[,TEXT...]   User-Agent Teilstrings (z.B. bot,crawler)\n"
"  --url=PFAD[,PFAD...]         URL-Pfad Teilstrings (z.B. .git,.php,wp-)\n"
"  --annotated=true             Einträge mit/ohne Annotationen (true oder !true)\n"
"  --annotation=TEXT[,TEXT...]  Annotations-Teilstrings (z.B. 'Long Payload')\n"
"  --timerange=START:END[,...]  Zeiträume (Format: YYYY-MM-DD-HH-MM-SS:YYYY-MM-DD-HH-MM-SS)\n"
"\n"
"WICHTIG - SHELL-QUOTING:\n"
"  Filter-Argumente mit Sonderzeichen müssen in Anführungszeichen stehen!\n"
"  \n"
"  RICHTIG:\n"
"    \"--timerange=*-*-*-18-00-00:*-*-*-08-00-00\"   (Wildcards * geschützt)\n"
"    \"--useragent=!bot\"                           (Ausrufezeichen ! geschützt)\n"
"    \"--url=*.php\"                               (Wildcards * geschützt)\n"
"  \n"
"  FALSCH:\n"
"    --timerange=*-*-*-18-00-00:*-*-*-08-00-00     (Shell expandiert *)\n"
"    --useragent=!bot                             (Shell-History-Problem)\n"
"  \n"
"  Grund: Shells interpretieren *, !, ? als spezielle Zeichen.\n"
"\n"
"FILTER-SYNTAX:\n"
"  Einschluss:  Wert            (nur Einträge MIT diesem Wert)\n"
"  Ausschluss:  !Wert           (alle Einträge OHNE diesen Wert)\n"
"  Mehrere:     Wert1,Wert2     (kommagetrennt, keine Leerzeichen)\n"
"  Gemischt:    Wert1,!Wert2    (Wert1 einschließen, Wert2 ausschließen)\n"
"\n"
"ZEITRAUM-SYNTAX (mit Wildcard-Unterstützung):\n"
"  Format:      YYYY-MM-DD-HH-MM-SS:YYYY-MM-DD-HH-MM-SS\n"
"  Wildcards:   Verwenden Sie * für beliebige Werte\n"
"  Beispiele:\n"
"    Geschäftszeiten: \"--timerange=*-*-*-08-00-00:*-*-*-18-00-00\"\n"
"    Nachtzeit:       \"--timerange=*-*-*-22-00-00:*-*-*-06-00-00\"\n"
"    August 2025:     \"--timerange=2025-08-*-*-*-*:2025-08-*-*-*-*\"\n"
"    Wochenendzeit:   \"--timerange=*-*-*-18-00-00:*-*-*-23-59-59\"\n"
"  Ausschluss:  \"--timerange=!*-*-*-02-00-00:*-*-*-06-00-00\" (Wartungszeit)\n"
"  Cross-Midnight: Bereiche wie 22:00-06:00 werden automatisch erkannt\n"
"\n"
"MODUS-KOMBINATIONEN:\n",
          stdout);
    // These three lines belong under the heading that ends the block above, so they must follow it
    // directly. The escaped quotes are part of the output: the operator can copy the arguments
    // already quoted for the shell.
    printf("  Interaktiv mit Filtern:    %s /path/to/logs -i -f \"--status=200\" \"--method=GET\"\n", program_name);
    printf("  Export mit Filtern:        %s /path/to/logs -e output -f \"--annotated=true\"\n", program_name);
    // This range crosses midnight too, since 18 > 8: entries at 20:00 and 07:00 pass, one at 12:00
    // does not.
    printf("  Nur Filter anzeigen:       %s /path/to/logs -f \"--timerange=*-*-*-18-00-00:*-*-*-08-00-00\"\n", program_name);
    // The filter rules told here are those stated at FilterSet, so a change to the matching must
    // be repeated in this text. With --status=200,!404 an entry with 404 falls to the exclusion,
    // and one with 500 fails because an inclusion exists and none matches; with --status=!500
    // alone a 301 passes. Defaults and format names further down are plain text as well, tied to
    // no constant, and have to be kept in step by hand. Align columns by what the screen shows: an
    // umlaut is one column but two bytes in UTF-8.
    fputs(
"\n"
"FILTER-LOGIK (Detailliert):\n"
"  ZWISCHEN FILTERTYPEN (AND-Verknüpfung):\n"
"    - Alle Filtertypen müssen bestanden werden (Status UND IP UND Methode UND Zeit...)\n"
"    - Ein Eintrag muss JEDEN gesetzten Filtertyp bestehen, um angezeigt zu werden\n"
"    - Beispiel: --status=200 --ip=192.168.1.1 → benötigt Status 200 UND IP 192.168.1.1\n"
"\n"
"  INNERHALB EINES FILTERTYPS:\n"
"    1. AUSSCHLUSS-FILTER (!) haben absoluten Vorrang:\n"
"       - Wenn IRGENDEIN !-Filter zutrifft → Eintrag wird ausgeschlossen\n"
"       - Beispiel: --status=200,!404 und Eintrag hat Status 404 → ausgeschlossen\n"
"\n"
"    2. EINSCHLUSS-FILTER (ohne !):\n"
"       - Wenn Einschluss-Filter existieren: MINDESTENS EINER muss zutreffen\n"
"       - Wenn KEINE Einschluss-Filter existieren: alle Werte bestehen\n"
"       - Beispiel: --status=200,404 → Status muss 200 ODER 404 sein\n"
"\n"
"  PRAKTISCHE BEISPIELE:\n"
"    \"--status=200,404\"              → Status 200 oder 404\n"
"    \"--status=!500\"                 → Alle außer Status 500\n"
"    \"--status=200,!404\"             → Status 200, aber nicht 404\n"
"    \"--status=200\" \"--method=GET\"     → Status 200 UND Methode GET\n"
"    \"--ip=!192.168.1.0\" \"--status=!200\" → Nicht lokale IP UND nicht Status 200\n"
"\n"
"\n"
"Unterstützte Eingaben:\n"
"  - Normale NGINX-Access-Logs: *.log\n"
"  - Rotierte Logs: *.log.1, *.log.2, ... (rein textbasiert)\n"
"  - GZIP-Archive (*.gz) werden automatisch dekomprimiert\n"
"\n"
"Erwartetes NGINX-Logformat (default `log_format main`):\n"
"  log_format  main  '$remote_addr - $remote_user [$time_local] \"$request\" '\n"
"                        '$status $body_bytes_sent \"$http_referer\" '\n"
"                        '\"$http_user_agent\" \"$http_x_forwarded_for\"';\n"
"\n"
"Beispielzeile (eine Zeile pro Request):\n"
"  0.0.0.0 - - [31/Aug/2025:00:11:42 +0000] \"GET /.git/config HTTP/1.1\" 400 255 \"-\" \"Mozilla/5.0\" \"-\"\n"
"\n"
"CSV-Export (Timesketch-kompatibel):\n"
"  Spalten: datetime, message timestamp_desc, ip_address, method, url_path, status_code,\n"
"           bytes_sent, user_agent, source_file, parsing_timestamp, tag\n"
"\n"
"Annotationen (Automatische Erkennung):\n"
"  - Automatische Erkennung verdächtiger Muster (z.B. 'Long Payload', 'SQL Injection')\n"
"  - Filterbar über --annotated und --annotation Parameter\n"
"  - Sichtbar in interaktivem Modus und CSV-Export\n"
"  - Über 13 verschiedene Angriffsmuster werden erkannt\n"
"\n"
"Erweiterte Optionen:\n"
"  --attackers[=N]          Nach dem Laden die N Adressen mit den meisten verdächtigen Anfragen zeigen (Standard: 20), mit Antworten je Regel und den mit 2xx beantworteten verdächtigen Anfragen (nicht mit -i)\n"
"  --crs[=STUFE]            Jede Anfrage zusätzlich mit dem OWASP Core Rule Set (libmodsecurity) prüfen, Paranoia-Stufe 1-4 (Standard: 1); ab Score 5 gilt ein Eintrag als CRS-markiert\n"
"  --crs-rules=VERZEICHNIS  CRS-Regeln (REQUEST-*.conf) aus VERZEICHNIS laden (Standard: /usr/share/modsecurity-crs/rules, oder $QUENDRIL_CRS_RULES)\n"
"  --crs-score=MIN          Nur Einträge mit CRS-Score ab MIN (schaltet --crs ein)\n"
"  --log-format=TEXT|NAME   Logs im eigenen nginx-log_format lesen ([escape=json|none] TEXT mit $variablen, oder NAME: combined, main, upstreaminfo, json); mehrfach: das erste passende Format gilt; auto: je Datei das Format ihrer ersten Zeilen\n"
"  --nginx-conf[=DATEI]     Jede Datei im Format ihres access_log aus der nginx-Konfiguration lesen (Standard: /etc/nginx/nginx.conf); ein direkt folgender Pfad ist die Eingabe\n"
"  --report=DATEI           HTML-Bericht der gefilterten Einträge nach DATEI schreiben (ohne Endung: .html; nicht mit -i)\n"
"  --skip-malformed         Zeilen, die zu keinem Log-Format passen (auch leere), überspringen und zählen, statt den Lauf zu beenden\n",
          stdout);
    // clang-format on
}
