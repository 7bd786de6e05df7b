<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="de_DE" sourcelanguage="en">
<context>
    <name>AccessibleNames</name>
    <message>
        <source>Vertical scroll bar</source>
        <translation>Vertikale Bildlaufleiste</translation>
    </message>
    <message>
        <source>Horizontal scroll bar</source>
        <translation>Horizontale Bildlaufleiste</translation>
    </message>
</context>
<context>
    <name>ModeTable</name>
    <message>
        <source>Pulse Rate</source>
        <translation>Pulsrate</translation>
    </message>
    <message>
        <source>Slow</source>
        <translation>Langsam</translation>
    </message>
    <message>
        <source>Fast</source>
        <translation>Schnell</translation>
    </message>
    <message>
        <source>Pulse Feel</source>
        <translation>Pulsgefühl</translation>
    </message>
    <message>
        <source>Smooth</source>
        <translation>Weich</translation>
    </message>
    <message>
        <source>Hard</source>
        <translation>Hart</translation>
    </message>
    <message>
        <source>Bounce Rate</source>
        <translation>Wechselrate</translation>
    </message>
    <message>
        <source>B Pulse Rate</source>
        <translation>Pulsrate B</translation>
    </message>
    <message>
        <source>A Pulse Rate</source>
        <translation>Pulsrate A</translation>
    </message>
    <message>
        <source>Flow</source>
        <translation>Fluss</translation>
    </message>
    <message>
        <source>Granularity</source>
        <translation>Körnung</translation>
    </message>
    <message>
        <source>Soft</source>
        <translation>Sanft</translation>
    </message>
    <message>
        <source>Harsh</source>
        <translation>Rau</translation>
    </message>
    <message>
        <source>Pulse Speed</source>
        <translation>Pulstempo</translation>
    </message>
    <message>
        <source>Feel</source>
        <translation>Gefühl</translation>
    </message>
    <message>
        <source>Range</source>
        <translation>Bereich</translation>
    </message>
    <message>
        <source>Short</source>
        <translation>Kurz</translation>
    </message>
    <message>
        <source>Long</source>
        <translation>Lang</translation>
    </message>
    <message>
        <source>Step Size</source>
        <translation>Schrittweite</translation>
    </message>
    <message>
        <source>Jump size</source>
        <translation>Sprungweite</translation>
    </message>
</context>
<context>
    <name>Pictures</name>
    <message>
        <source>Stop sign</source>
        <translation>Stoppschild</translation>
    </message>
    <message>
        <source>Battery low</source>
        <translation>Batterie schwach</translation>
    </message>
    <message>
        <source>Battery a quarter full</source>
        <translation>Batterie zu einem Viertel voll</translation>
    </message>
    <message>
        <source>Battery three quarters full</source>
        <translation>Batterie zu drei Vierteln voll</translation>
    </message>
    <message>
        <source>Battery full</source>
        <translation>Batterie voll</translation>
    </message>
    <message>
        <source>Eject</source>
        <translation>Auswerfen</translation>
    </message>
    <message>
        <source>Back to the beginning</source>
        <translation>Zurück zum Anfang</translation>
    </message>
    <message>
        <source>Stop</source>
        <translation>Stopp</translation>
    </message>
    <message>
        <source>Play</source>
        <translation>Abspielen</translation>
    </message>
    <message>
        <source>Pause</source>
        <translation>Pause</translation>
    </message>
    <message>
        <source>Step forward</source>
        <translation>Schritt vor</translation>
    </message>
</context>
<context>
    <name>PortFacility</name>
    <message>
        <source>USB %1:%2</source>
        <translation>USB %1:%2</translation>
    </message>
    <message>
        <source>Serial number %1</source>
        <translation>Seriennummer %1</translation>
    </message>
    <message>
        <source>Virtual port
%1</source>
        <translation>Virtueller Anschluss
%1</translation>
    </message>
    <message>
        <source>unknown</source>
        <translation>unbekannt</translation>
    </message>
    <message>
        <source>Reason: %1</source>
        <translation>Grund: %1</translation>
    </message>
    <message>
        <source>. To use the port, add your user to the group %1, which owns %2 (sudo usermod -aG %1 $USER), then log out and in again.</source>
        <translation>. Um den Anschluss zu benutzen, fügen Sie Ihren Benutzer der Gruppe %1 hinzu, der %2 gehört (sudo usermod -aG %1 $USER), und melden Sie sich dann ab und wieder an.</translation>
    </message>
    <message>
        <source>an unknown owner</source>
        <translation>einem unbekannten Besitzer</translation>
    </message>
    <message>
        <source>. %1 is owned by %2 (group %3), not by a group for serial ports: it needs a udev rule that gives it the group dialout (then add your user to dialout), or the administrator&apos;s help.</source>
        <translation>. %1 gehört %2 (Gruppe %3), keiner Gruppe für serielle Anschlüsse: Nötig ist eine udev-Regel, die ihm die Gruppe dialout gibt (dann fügen Sie Ihren Benutzer dialout hinzu), oder die Hilfe des Administrators.</translation>
    </message>
    <message>
        <source>USB port %1</source>
        <translation>USB-Anschluss %1</translation>
    </message>
    <message>
        <source>a named pipe</source>
        <translation>eine benannte Pipe</translation>
    </message>
    <message>
        <source>a symbolic link</source>
        <translation>ein symbolischer Link</translation>
    </message>
    <message>
        <source>a device</source>
        <translation>ein Gerät</translation>
    </message>
    <message>
        <source>a socket</source>
        <translation>ein Socket</translation>
    </message>
    <message>
        <source>a folder</source>
        <translation>ein Ordner</translation>
    </message>
    <message>
        <source>not a regular file</source>
        <translation>keine gewöhnliche Datei</translation>
    </message>
    <message>
        <source>Reason: %1 is locked by %2, which is %3, not a lock file. Remove it (or have the administrator remove it), then connect again.</source>
        <translation>Grund: %1 ist durch %2 gesperrt, und das ist %3, keine Sperrdatei. Entfernen Sie es (oder lassen Sie es vom Administrator entfernen) und verbinden Sie dann erneut.</translation>
    </message>
    <message>
        <source>Reason: %1 is open in %2: close %3, then connect again.</source>
        <translation>Grund: %1 ist in %2 geöffnet: Beenden Sie %3 und verbinden Sie dann erneut.</translation>
    </message>
    <message>
        <source>them</source>
        <translation>diese</translation>
    </message>
    <message>
        <source>it</source>
        <translation>es</translation>
    </message>
    <message>
        <source>Reason: %1 is in use by another program. Close that program, then connect again.</source>
        <translation>Grund: %1 wird von einem anderen Programm benutzt. Beenden Sie dieses Programm und verbinden Sie dann erneut.</translation>
    </message>
</context>
<context>
    <name>QFileDialog</name>
    <message>
        <source>%1 already exists.
Do you want to replace it?</source>
        <translation>Die Datei %1 existiert bereits.
Soll sie ersetzt werden?</translation>
    </message>
</context>
<context>
    <name>SessionFile</name>
    <message>
        <source>Session File (*.tsf)</source>
        <translation>Sitzungsdatei (*.tsf)</translation>
    </message>
</context>
<context>
    <name>StatusReply</name>
    <message>
        <source>MAX</source>
        <translation>MAX</translation>
    </message>
    <message>
        <source>OFF</source>
        <translation>AUS</translation>
    </message>
</context>
<context>
    <name>main</name>
    <message>
        <source>Travin 3 cannot make sure that it is the only panel running: %1. Another panel may hold the same port.</source>
        <translation>Travin 3 kann nicht sicherstellen, dass es als einziges Bedienfeld läuft: %1. Ein anderes Bedienfeld könnte denselben Anschluss belegen.</translation>
    </message>
</context>
<context>
    <name>travin</name>
    <message>
        <source>%1 is a folder, not a session file.</source>
        <translation>%1 ist ein Ordner, keine Sitzungsdatei.</translation>
    </message>
    <message>
        <source>%1 is a named pipe, not a session file: only regular files are read.</source>
        <translation>%1 ist eine benannte Pipe, keine Sitzungsdatei: Nur gewöhnliche Dateien werden gelesen.</translation>
    </message>
    <message>
        <source>%1 is a device, not a session file: only regular files are read.</source>
        <translation>%1 ist ein Gerät, keine Sitzungsdatei: Nur gewöhnliche Dateien werden gelesen.</translation>
    </message>
    <message>
        <source>%1 is a socket, not a session file: only regular files are read.</source>
        <translation>%1 ist ein Socket, keine Sitzungsdatei: Nur gewöhnliche Dateien werden gelesen.</translation>
    </message>
    <message>
        <source>%1 is not a regular file: only regular files are read.</source>
        <translation>%1 ist keine gewöhnliche Datei: Nur gewöhnliche Dateien werden gelesen.</translation>
    </message>
    <message>
        <source>%1 is too large for a session file (%2; at most %3 are read).</source>
        <translation>%1 ist zu groß für eine Sitzungsdatei (%2; höchstens %3 werden gelesen).</translation>
    </message>
    <message>
        <source>%1 grew past %2 while it was read; a session file is at most %2.</source>
        <translation>%1 wuchs beim Lesen über %2 hinaus; eine Sitzungsdatei ist höchstens %2 groß.</translation>
    </message>
    <message>
        <source>%1 is a link that leads round in a circle; there is no file to read.</source>
        <translation>%1 ist eine Verknüpfung, die im Kreis führt; es gibt keine Datei zu lesen.</translation>
    </message>
</context>
<context>
    <name>travin::AboutWindow</name>
    <message>
        <source>About Travin 3</source>
        <translation>Über Travin 3</translation>
    </message>
    <message>
        <source>Close</source>
        <translation>Schließen</translation>
    </message>
    <message>
        <source>Visit Website</source>
        <translation>Website besuchen</translation>
    </message>
    <message>
        <source>Travin 2018 Version %1.%2.%3</source>
        <translation>Travin 2018 Version %1.%2.%3</translation>
    </message>
    <message>
        <source>Copyright © 2018-%1 The Travin Developers</source>
        <translation>Copyright © 2018-%1 Die Travin-Entwickler</translation>
    </message>
    <message>
        <source>Built on %1 %2( Build %3)</source>
        <translation>Erstellt am %1 %2 (Build %3)</translation>
    </message>
</context>
<context>
    <name>travin::ActivityWindow</name>
    <message>
        <source>Activity Log</source>
        <translation>Aktivitätsprotokoll</translation>
    </message>
    <message>
        <source>Close</source>
        <translation>Schließen</translation>
    </message>
    <message>
        <source>Clear</source>
        <translation>Leeren</translation>
    </message>
    <message>
        <source>Copy to Clipboard</source>
        <translation>Kopieren</translation>
    </message>
    <message>
        <source>Save…</source>
        <translation>Speichern…</translation>
    </message>
    <message>
        <source>Log data copied to the clipboad</source>
        <translation>Protokoll in die Zwischenablage kopiert</translation>
    </message>
    <message>
        <source>Save Activity Log As</source>
        <translation>Aktivitätsprotokoll speichern unter</translation>
    </message>
    <message>
        <source>Save Activity Log</source>
        <translation>Aktivitätsprotokoll speichern</translation>
    </message>
    <message>
        <source>Text files (*.txt);;All files (*)</source>
        <translation>Textdateien (*.txt);;Alle Dateien (*)</translation>
    </message>
    <message>
        <source>Activity Log.txt</source>
        <translation>Aktivitätsprotokoll.txt</translation>
    </message>
    <message>
        <source>The Activity Log could not be saved to %1: %2</source>
        <translation>Das Aktivitätsprotokoll konnte nicht unter %1 gespeichert werden: %2</translation>
    </message>
</context>
<context>
    <name>travin::HelpBoxes</name>
    <message>
        <source>About Qt</source>
        <translation>Über Qt</translation>
    </message>
    <message>
        <source>&lt;h3&gt;About Qt&lt;/h3&gt;&lt;p&gt;Travin 3 is built with Qt %1 and runs with Qt %2.&lt;/p&gt;</source>
        <translation>&lt;h3&gt;Über Qt&lt;/h3&gt;&lt;p&gt;Travin 3 wurde mit Qt %1 erstellt und läuft mit Qt %2.&lt;/p&gt;</translation>
    </message>
    <message>
        <source>&lt;p&gt;Qt is a C++ toolkit for cross-platform application development, available under commercial and open source licences. See &lt;a href=&quot;https://www.qt.io/&quot;&gt;qt.io&lt;/a&gt;.&lt;/p&gt;</source>
        <translation>&lt;p&gt;Qt ist ein C++-Toolkit für die plattformübergreifende Anwendungsentwicklung, erhältlich unter kommerziellen und Open-Source-Lizenzen. Siehe &lt;a href=&quot;https://www.qt.io/&quot;&gt;qt.io&lt;/a&gt;.&lt;/p&gt;</translation>
    </message>
    <message>
        <source>&lt;h3&gt;Keys&lt;/h3&gt;&lt;p&gt;&lt;b&gt;Escape&lt;/b&gt;: OFF, in any window of the program; then it closes what it usually closes.&lt;/p&gt;&lt;p&gt;&lt;b&gt;Right&lt;/b&gt;, &lt;b&gt;Up&lt;/b&gt; / &lt;b&gt;Left&lt;/b&gt;, &lt;b&gt;Down&lt;/b&gt;: a slider one step up or down. &lt;b&gt;Page Up&lt;/b&gt; / &lt;b&gt;Page Down&lt;/b&gt;: five steps. &lt;b&gt;Home&lt;/b&gt;: to its lowest. A level (Channel A or B) moves one step for each press, however long the key is held, and not to its highest with &lt;b&gt;End&lt;/b&gt;.&lt;/p&gt;&lt;p&gt;&lt;b&gt;Tab&lt;/b&gt; / &lt;b&gt;Shift+Tab&lt;/b&gt;: the next or previous control. &lt;b&gt;Space&lt;/b&gt; or &lt;b&gt;Return&lt;/b&gt;: press the button that has the focus.&lt;/p&gt;&lt;p&gt;&lt;b&gt;F10&lt;/b&gt;: the menus. &lt;b&gt;Ctrl+S&lt;/b&gt;: Session Player. &lt;b&gt;Ctrl+A&lt;/b&gt;: Activity Window. &lt;b&gt;Ctrl+Shift+A&lt;/b&gt;: select the whole log, &lt;b&gt;Ctrl+C&lt;/b&gt;: copy it. &lt;b&gt;Ctrl+W&lt;/b&gt;: close a window. &lt;b&gt;Ctrl+H&lt;/b&gt;: About Travin 3. &lt;b&gt;F1&lt;/b&gt;: Travin 3 Help. &lt;b&gt;Ctrl+Q&lt;/b&gt;: Quit.&lt;/p&gt;</source>
        <translation>&lt;h3&gt;Tasten&lt;/h3&gt;&lt;p&gt;&lt;b&gt;Escape&lt;/b&gt;: AUS, in jedem Fenster des Programms; danach schließt sie, was sie sonst schließt.&lt;/p&gt;&lt;p&gt;&lt;b&gt;Rechts&lt;/b&gt;, &lt;b&gt;Hoch&lt;/b&gt; / &lt;b&gt;Links&lt;/b&gt;, &lt;b&gt;Runter&lt;/b&gt;: einen Regler um einen Schritt hoch oder herunter. &lt;b&gt;Bild auf&lt;/b&gt; / &lt;b&gt;Bild ab&lt;/b&gt;: fünf Schritte. &lt;b&gt;Pos1&lt;/b&gt;: ganz nach unten. Eine Stärke (Kanal A oder B) geht mit jedem Druck um einen Schritt, wie lange die Taste auch gehalten wird, und mit &lt;b&gt;Ende&lt;/b&gt; nicht ganz nach oben.&lt;/p&gt;&lt;p&gt;&lt;b&gt;Tab&lt;/b&gt; / &lt;b&gt;Umschalt+Tab&lt;/b&gt;: das nächste oder vorige Bedienelement. &lt;b&gt;Leertaste&lt;/b&gt; oder &lt;b&gt;Eingabe&lt;/b&gt;: die Schaltfläche drücken, die den Fokus hat.&lt;/p&gt;&lt;p&gt;&lt;b&gt;F10&lt;/b&gt;: die Menüs. &lt;b&gt;Strg+S&lt;/b&gt;: Sitzungswiedergabe. &lt;b&gt;Strg+A&lt;/b&gt;: Aktivitätsprotokoll. &lt;b&gt;Strg+Umschalt+A&lt;/b&gt;: das ganze Protokoll markieren, &lt;b&gt;Strg+C&lt;/b&gt;: es kopieren. &lt;b&gt;Strg+W&lt;/b&gt;: ein Fenster schließen. &lt;b&gt;Strg+H&lt;/b&gt;: Über Travin 3. &lt;b&gt;F1&lt;/b&gt;: Travin 3 Hilfe. &lt;b&gt;Strg+Q&lt;/b&gt;: Beenden.&lt;/p&gt;</translation>
    </message>
    <message>
        <source>Keys</source>
        <translation>Tasten</translation>
    </message>
</context>
<context>
    <name>travin::HelpGuide</name>
    <message>
        <source>Travin 3 Help</source>
        <translation>Travin 3 Hilfe</translation>
    </message>
    <message>
        <source>Open README</source>
        <translation>README öffnen</translation>
    </message>
    <message>
        <source>Close</source>
        <translation>Schließen</translation>
    </message>
    <message>
        <source>&lt;p&gt;This run keeps its log on screen only.&lt;/p&gt;</source>
        <translation>&lt;p&gt;Dieser Lauf hält sein Protokoll nur auf dem Bildschirm.&lt;/p&gt;</translation>
    </message>
    <message>
        <source>&lt;p&gt;Every line is also kept in a file, one a run: &lt;b&gt;%1&lt;/b&gt;.&lt;/p&gt;</source>
        <translation>&lt;p&gt;Jede Zeile wird auch in einer Datei aufbewahrt, eine je Lauf: &lt;b&gt;%1&lt;/b&gt;.&lt;/p&gt;</translation>
    </message>
    <message>
        <source>&lt;h2&gt;Travin 3 Help&lt;/h2&gt;&lt;h3&gt;Connecting&lt;/h3&gt;&lt;p&gt;Switch the Q7 on in its remote-control mode and plug its serial adapter in. Pick its port in the list at the bottom of the panel and press &lt;b&gt;Connect&lt;/b&gt;. The panel sends K (both outputs off) and then asks the unit for its status every two seconds; the status line says whether it is connected. If the unit does not answer for five seconds, the panel disconnects and says so.&lt;/p&gt;&lt;h3&gt;OFF&lt;/h3&gt;&lt;p&gt;&lt;b&gt;OFF&lt;/b&gt; (the red button, or &lt;b&gt;Escape&lt;/b&gt; in any window of the program) turns both outputs off at once. Disconnect, Quit and closing the panel leave the unit off too.&lt;/p&gt;&lt;h3&gt;Keys&lt;/h3&gt;&lt;p&gt;&lt;b&gt;Tab&lt;/b&gt; and &lt;b&gt;Shift+Tab&lt;/b&gt; go to the next and the previous control. &lt;b&gt;Space&lt;/b&gt; or &lt;b&gt;Return&lt;/b&gt; presses the button that has the focus. The arrows move a slider one step, &lt;b&gt;Page Up&lt;/b&gt; and &lt;b&gt;Page Down&lt;/b&gt; five. &lt;b&gt;F10&lt;/b&gt; opens the menus. Help &amp;gt; Keys lists every key.&lt;/p&gt;&lt;h3&gt;Sessions&lt;/h3&gt;&lt;p&gt;&lt;b&gt;Record&lt;/b&gt; writes every command sent to the unit into a session file, with the time between them; &lt;b&gt;Pause&lt;/b&gt; and &lt;b&gt;Stop&lt;/b&gt; pause and end the recording. &lt;b&gt;File &amp;gt; Session Player&lt;/b&gt; (Ctrl+S) loads a session and plays it to the connected unit as it was recorded; Stop ends a replay and sends K.&lt;/p&gt;&lt;h3&gt;The Activity Log&lt;/h3&gt;&lt;p&gt;&lt;b&gt;View &amp;gt; Activity Window&lt;/b&gt; (Ctrl+A) shows every line sent and received and every event, with the date and time.&lt;/p&gt;%1&lt;h3&gt;More&lt;/h3&gt;&lt;p&gt;The full guide is the README: &lt;b&gt;%2&lt;/b&gt; (&lt;b&gt;Open README&lt;/b&gt; below).&lt;/p&gt;</source>
        <translation>&lt;h2&gt;Travin 3 Hilfe&lt;/h2&gt;&lt;h3&gt;Verbinden&lt;/h3&gt;&lt;p&gt;Schalten Sie den Q7 in seiner Fernsteuerungsart ein und stecken Sie seinen seriellen Adapter an. Wählen Sie seinen Anschluss in der Liste unten im Fenster und drücken Sie &lt;b&gt;Verbinden&lt;/b&gt;. Das Programm sendet K (beide Ausgänge aus) und fragt den Q7 dann alle zwei Sekunden nach seinem Zustand; die Statuszeile sagt, ob er verbunden ist. Antwortet der Q7 fünf Sekunden lang nicht, trennt das Programm die Verbindung und sagt es.&lt;/p&gt;&lt;h3&gt;AUS&lt;/h3&gt;&lt;p&gt;&lt;b&gt;AUS&lt;/b&gt; (die rote Schaltfläche, oder &lt;b&gt;Escape&lt;/b&gt; in jedem Fenster des Programms) schaltet beide Ausgänge sofort aus. Trennen, Beenden und das Schließen des Fensters lassen den Q7 ebenfalls ausgeschaltet zurück.&lt;/p&gt;&lt;h3&gt;Tasten&lt;/h3&gt;&lt;p&gt;&lt;b&gt;Tab&lt;/b&gt; und &lt;b&gt;Umschalt+Tab&lt;/b&gt; gehen zum nächsten und zum vorigen Bedienelement. &lt;b&gt;Leertaste&lt;/b&gt; oder &lt;b&gt;Eingabe&lt;/b&gt; drückt die Schaltfläche, die den Fokus hat. Die Pfeiltasten bewegen einen Regler um einen Schritt, &lt;b&gt;Bild auf&lt;/b&gt; und &lt;b&gt;Bild ab&lt;/b&gt; um fünf. &lt;b&gt;F10&lt;/b&gt; öffnet die Menüs. Hilfe &amp;gt; Tasten nennt alle Tasten.&lt;/p&gt;&lt;h3&gt;Sitzungen&lt;/h3&gt;&lt;p&gt;&lt;b&gt;Aufnehmen&lt;/b&gt; schreibt jeden an den Q7 gesendeten Befehl mit der Zeit dazwischen in eine Sitzungsdatei; &lt;b&gt;Pause&lt;/b&gt; und &lt;b&gt;Stopp&lt;/b&gt; unterbrechen und beenden die Aufnahme. &lt;b&gt;Datei &amp;gt; Sitzungswiedergabe&lt;/b&gt; (Strg+S) lädt eine Sitzung und spielt sie so, wie sie aufgenommen wurde, an den verbundenen Q7; Stopp beendet eine Wiedergabe und sendet K.&lt;/p&gt;&lt;h3&gt;Das Aktivitätsprotokoll&lt;/h3&gt;&lt;p&gt;&lt;b&gt;Ansicht &amp;gt; Aktivitätsprotokoll&lt;/b&gt; (Strg+A) zeigt jede gesendete und empfangene Zeile und jedes Ereignis, mit Datum und Uhrzeit.&lt;/p&gt;%1&lt;h3&gt;Mehr&lt;/h3&gt;&lt;p&gt;Die vollständige Anleitung ist die README: &lt;b&gt;%2&lt;/b&gt; (&lt;b&gt;README öffnen&lt;/b&gt; unten).&lt;/p&gt;</translation>
    </message>
</context>
<context>
    <name>travin::LinkController</name>
    <message>
        <source>Q7 Connected</source>
        <translation>Q7 verbunden</translation>
    </message>
    <message>
        <source>Q7 link lost</source>
        <translation>Verbindung zum Q7 verloren</translation>
    </message>
    <message>
        <source>No Serial Port Detected</source>
        <translation>Kein serieller Anschluss gefunden</translation>
    </message>
    <message>
        <source>Q7 not connected</source>
        <translation>Q7 nicht verbunden</translation>
    </message>
    <message>
        <source>OFF: nothing sent, not connected</source>
        <translation>AUS: nichts gesendet, nicht verbunden</translation>
    </message>
    <message>
        <source>Error %1 could not be opened</source>
        <translation>Fehler: %1 konnte nicht geöffnet werden</translation>
    </message>
    <message>
        <source>No Response from Q7 - Have you selected the correct serial port? Is your Q7 plugged in and switched on? Is Travin enabled?</source>
        <translation>Keine Antwort vom Q7 – Haben Sie den richtigen seriellen Anschluss gewählt? Ist Ihr Q7 angeschlossen und eingeschaltet? Ist Travin aktiviert?</translation>
    </message>
    <message>
        <source>Error from Serial Port</source>
        <translation>Fehler vom seriellen Anschluss </translation>
    </message>
    <message>
        <source>The link to the Q7 is lost. The Q7 may still be running at its last levels: switch it off at the unit.</source>
        <translation>Die Verbindung zum Q7 ist verloren. Der Q7 kann noch mit den letzten Stärken laufen: Schalten Sie ihn am Gerät aus.</translation>
    </message>
    <message>
        <source>Travin 3 did not respond for %1 s, so the Q7 was switched off.</source>
        <translation>Travin 3 hat %1 s lang nicht reagiert, deshalb wurde der Q7 ausgeschaltet.</translation>
    </message>
    <message>
        <source>The guardian could not switch the Q7 off: the line did not take the K within %1 s</source>
        <translation>Der Wächter konnte den Q7 nicht ausschalten: Die Leitung hat das K nicht innerhalb von %1 s angenommen</translation>
    </message>
    <message>
        <source>Not guarded for a moment: a new guardian was started</source>
        <translation>Kurz ungeschützt: Ein neuer Wächter wurde gestartet</translation>
    </message>
    <message>
        <source>Not guarded: if Travin 3 dies, nothing switches the Q7 off</source>
        <translation>Ungeschützt: Endet Travin 3 unerwartet, schaltet nichts den Q7 aus</translation>
    </message>
    <message>
        <source>K not confirmed: the link failed while sending it</source>
        <translation>K nicht bestätigt: Die Verbindung ist beim Senden ausgefallen</translation>
    </message>
    <message>
        <source>Reason: %1 is not connected to this computer. Plug it in again, or pick another port.</source>
        <translation>Grund: %1 ist nicht mit diesem Computer verbunden. Stecken Sie ihn wieder an, oder wählen Sie einen anderen Anschluss.</translation>
    </message>
    <message>
        <source>Reason: %1 cannot be told apart from another adapter alike: %2. Their serial numbers are the same (or missing), so Travin 3 cannot know which one is the Q7 you picked. Pick one by hand in the list (hover over a row to see its USB port), then connect.</source>
        <translation>Grund: %1 lässt sich von einem gleichen Adapter nicht unterscheiden: %2. Ihre Seriennummern sind gleich (oder fehlen), daher kann Travin 3 nicht wissen, welcher der gewählte Q7 ist. Wählen Sie einen in der Liste von Hand (der Tooltip einer Zeile zeigt ihren USB-Anschluss) und verbinden Sie dann.</translation>
    </message>
    <message>
        <source>Port shared with %1: the Q7 may be receiving its bytes</source>
        <translation>Anschluss geteilt mit %1: der Q7 erhält womöglich dessen Bytes</translation>
    </message>
    <message>
        <source>%1 is open in %2 too. The Q7 may be receiving that program&apos;s bytes as well as Travin 3&apos;s. Close it; to keep services such as ModemManager and brltty away from the adapter, see the README.</source>
        <translation>%1 ist auch in %2 geöffnet. Der Q7 erhält womöglich die Bytes dieses Programms neben denen von Travin 3. Beenden Sie es; wie Dienste wie ModemManager und brltty vom Adapter ferngehalten werden, steht im README.</translation>
    </message>
    <message>
        <source>The computer slept while the Q7 was connected. The Q7 was switched off before it slept, and again now.</source>
        <translation>Der Computer hat geschlafen, während der Q7 verbunden war. Der Q7 wurde vor dem Schlafen ausgeschaltet, und jetzt noch einmal.</translation>
    </message>
</context>
<context>
    <name>travin::LogView</name>
    <message>
        <source>&amp;Copy</source>
        <translation>&amp;Kopieren</translation>
    </message>
    <message>
        <source>Select &amp;All</source>
        <translation>&amp;Alles auswählen</translation>
    </message>
</context>
<context>
    <name>travin::MainWindow</name>
    <message>
        <source>Travin 3</source>
        <translation>Travin 3</translation>
    </message>
    <message>
        <source>Battery</source>
        <translation>Batterie</translation>
    </message>
    <message>
        <source>Power</source>
        <translation>Leistung</translation>
    </message>
    <message>
        <source>Channel B Level</source>
        <translation>Stärke Kanal B</translation>
    </message>
    <message>
        <source>Program Mode</source>
        <translation>Programm</translation>
    </message>
    <message>
        <source>Channel A Level</source>
        <translation>Stärke Kanal A</translation>
    </message>
    <message>
        <source>Current Level of Channel A</source>
        <translation>Aktuelle Stärke von Kanal A</translation>
    </message>
    <message>
        <source>Q7 Connection</source>
        <translation>Q7-Verbindung</translation>
    </message>
    <message>
        <source>This is the connection to your Q7</source>
        <translation>Dies ist die Verbindung zu Ihrem Q7</translation>
    </message>
    <message>
        <source>Connect</source>
        <translation>Verbinden</translation>
    </message>
    <message>
        <source>Click this button to connect via the selected connection to your Q7. Is you Q7 in Travin Mode????</source>
        <translation>Klicken Sie hier, um über die gewählte Verbindung eine Verbindung zu Ihrem Q7 herzustellen. Ist Ihr Q7 im Travin-Modus?</translation>
    </message>
    <message>
        <source>OFF</source>
        <translation>AUS</translation>
    </message>
    <message>
        <source>Local Status</source>
        <translation>Lokaler Status</translation>
    </message>
    <message>
        <source>Version ???</source>
        <translation>Version ???</translation>
    </message>
    <message>
        <source>Map</source>
        <translation>Map</translation>
    </message>
    <message>
        <source>Record</source>
        <translation>Aufnehmen</translation>
    </message>
    <message>
        <source>Record the Session</source>
        <translation>Die Sitzung aufnehmen</translation>
    </message>
    <message>
        <source>Stop</source>
        <translation>Stopp</translation>
    </message>
    <message>
        <source>Pause</source>
        <translation>Pause</translation>
    </message>
    <message>
        <source>No Serial Port Detected.</source>
        <translation>Kein serieller Anschluss gefunden.</translation>
    </message>
    <message>
        <source>Low</source>
        <translation>Niedrig</translation>
    </message>
    <message>
        <source>High</source>
        <translation>Hoch</translation>
    </message>
    <message>
        <source>Disconnect</source>
        <translation>Trennen</translation>
    </message>
    <message>
        <source>Channel A</source>
        <translation>Kanal A</translation>
    </message>
    <message>
        <source>Channel B</source>
        <translation>Kanal B</translation>
    </message>
    <message>
        <source>parameter C</source>
        <translation>Parameter C</translation>
    </message>
    <message>
        <source>parameter D</source>
        <translation>Parameter D</translation>
    </message>
    <message>
        <source>Last reading of %1, not live: the Q7 is not connected</source>
        <translation>Letzter Messwert von %1, nicht aktuell: Der Q7 ist nicht verbunden</translation>
    </message>
    <message>
        <source>Save Travin Session File</source>
        <translation>Travin-Sitzungsdatei speichern</translation>
    </message>
    <message>
        <source>Save Travin Session</source>
        <translation>Travin-Sitzung speichern</translation>
    </message>
    <message>
        <source>Serial port</source>
        <translation>Serielle Schnittstelle</translation>
    </message>
    <message>
        <source>Channel A level</source>
        <translation>Stärke Kanal A</translation>
    </message>
    <message>
        <source>Channel B level</source>
        <translation>Stärke Kanal B</translation>
    </message>
    <message>
        <source>Turn both Q7 outputs off (Escape, in any window of the program)</source>
        <translation>Beide Ausgänge des Q7 ausschalten (Escape, in jedem Fenster des Programms)</translation>
    </message>
    <message>
        <source>Click this button to disconnect from your Q7</source>
        <translation>Klicken Sie hier, um die Verbindung zu Ihrem Q7 zu trennen</translation>
    </message>
    <message>
        <source>As the Q7 reports it</source>
        <translation>Wie der Q7 ihn meldet</translation>
    </message>
    <message>
        <source>OFF sent to the Q7</source>
        <translation>AUS an den Q7 gesendet</translation>
    </message>
    <message>
        <source>Recording stopped</source>
        <translation>Aufnahme beendet</translation>
    </message>
    <message>
        <source>The unit reports %1</source>
        <translation>Der Q7 meldet %1</translation>
    </message>
    <message>
        <source>The unit has not reported a level</source>
        <translation>Der Q7 hat noch keine Stärke gemeldet</translation>
    </message>
    <message>
        <source>%1 (missing)</source>
        <translation>%1 (fehlt)</translation>
    </message>
    <message>
        <source>Not connected now. It is picked again when it returns; Connect opens no other port.</source>
        <translation>Zurzeit nicht angeschlossen. Er wird wieder gewählt, wenn er zurückkommt; Verbinden öffnet keinen anderen Anschluss.</translation>
    </message>
    <message>
        <source>Could not open %1.</source>
        <translation>%1 konnte nicht geöffnet werden.</translation>
    </message>
    <message>
        <source>%1 (USB %2)</source>
        <translation>%1 (USB %2)</translation>
    </message>
    <message>
        <source>%1 (which one?)</source>
        <translation>%1 (welcher?)</translation>
    </message>
    <message>
        <source>More than one adapter alike is plugged in, and Travin 3 cannot tell which one this is. Pick one by hand; Connect opens none of them until then.</source>
        <translation>Mehr als ein gleicher Adapter ist angeschlossen, und Travin 3 kann nicht sagen, welcher dieser ist. Wählen Sie einen von Hand; bis dahin öffnet Verbinden keinen davon.</translation>
    </message>
</context>
<context>
    <name>travin::MenuBar1</name>
    <message>
        <source>&amp;File</source>
        <translation>&amp;Datei</translation>
    </message>
    <message>
        <source>&amp;Session Player</source>
        <translation>&amp;Sitzungswiedergabe</translation>
    </message>
    <message>
        <source>&amp;Quit</source>
        <translation>&amp;Beenden</translation>
    </message>
    <message>
        <source>&amp;View</source>
        <translation>&amp;Ansicht</translation>
    </message>
    <message>
        <source>&amp;Activity Window</source>
        <translation>&amp;Aktivitätsprotokoll</translation>
    </message>
    <message>
        <source>&amp;Help</source>
        <translation>&amp;Hilfe</translation>
    </message>
    <message>
        <source>&amp;About Travin 3</source>
        <translation>Ü&amp;ber Travin 3</translation>
    </message>
    <message>
        <source>Travin 3 &amp;Help</source>
        <translation>Travin-3-&amp;Hilfe</translation>
    </message>
    <message>
        <source>About &amp;Qt</source>
        <translation>Über &amp;Qt</translation>
    </message>
    <message>
        <source>&amp;Keys</source>
        <translation>&amp;Tasten</translation>
    </message>
</context>
<context>
    <name>travin::ProfileGraph</name>
    <message>
        <source>Session level profile</source>
        <translation>Stärkeverlauf der Sitzung</translation>
    </message>
    <message>
        <source>Invalid Session File</source>
        <translation>Ungültige Sitzungsdatei</translation>
    </message>
    <message>
        <source>No session loaded</source>
        <translation>Keine Sitzung geladen</translation>
    </message>
    <message>
        <source>%1 lines, duration %2, channel A up to %3%, channel B up to %4%, %5 skipped lines</source>
        <translation>%1 Zeilen, Dauer %2, Kanal A bis %3 %, Kanal B bis %4 %, %5 übersprungene Zeilen</translation>
    </message>
    <message>
        <source>Invalid Session File: nothing to show</source>
        <translation>Ungültige Sitzungsdatei: nichts anzuzeigen</translation>
    </message>
    <message>
        <source>mode</source>
        <translation>Modus</translation>
    </message>
    <message>
        <source>power</source>
        <translation>Leistung</translation>
    </message>
    <message>
        <source>skipped</source>
        <translation>übersprungen</translation>
    </message>
    <message>
        <source>%1, before line %2</source>
        <translation>%1, vor Zeile %2</translation>
    </message>
    <message>
        <source>nothing sent yet</source>
        <translation>noch nichts gesendet</translation>
    </message>
    <message>
        <source>%1, line %2</source>
        <translation>%1, Zeile %2</translation>
    </message>
    <message>
        <source>skipped: not a command the unit accepts</source>
        <translation>übersprungen: kein Befehl, den das Gerät annimmt</translation>
    </message>
    <message>
        <source>%1 more lines at this point</source>
        <translation>%1 weitere Zeilen an dieser Stelle</translation>
    </message>
</context>
<context>
    <name>travin::SessionCore</name>
    <message>
        <source>Session file %1 could not be written: %2. The commands sent are not being saved.</source>
        <translation>Die Sitzungsdatei %1 konnte nicht geschrieben werden: %2. Die gesendeten Befehle werden nicht gespeichert.</translation>
    </message>
    <message>
        <source>The disk has not taken the session file %1 for too long (%2 lines are waiting), so the recording was stopped. The recording is incomplete from line %3; the lines before it are written when the disk takes them.</source>
        <translation>Der Datenträger hat die Sitzungsdatei %1 zu lange nicht angenommen (%2 Zeilen warten), deshalb wurde die Aufnahme beendet. Die Aufnahme ist ab Zeile %3 unvollständig; die Zeilen davor werden geschrieben, sobald der Datenträger sie annimmt.</translation>
    </message>
</context>
<context>
    <name>travin::SessionPlayer</name>
    <message>
        <source>in %1 s</source>
        <translation>in %1 s</translation>
    </message>
    <message>
        <source>in %1</source>
        <translation>in %1</translation>
    </message>
    <message>
        <source>Travin Session Player</source>
        <translation>Travin-Sitzungswiedergabe</translation>
    </message>
    <message>
        <source>Load</source>
        <translation>Laden</translation>
    </message>
    <message>
        <source>Loads Travin Session File</source>
        <translation>Lädt eine Travin-Sitzungsdatei</translation>
    </message>
    <message>
        <source>Restart</source>
        <translation>Anfang</translation>
    </message>
    <message>
        <source>Returns Play to start of Session File</source>
        <translation>Setzt die Wiedergabe an den Anfang der Sitzungsdatei zurück</translation>
    </message>
    <message>
        <source>Stop</source>
        <translation>Stopp</translation>
    </message>
    <message>
        <source>Stop playing Session File</source>
        <translation>Wiedergabe der Sitzungsdatei beenden</translation>
    </message>
    <message>
        <source>Play</source>
        <translation>Start</translation>
    </message>
    <message>
        <source>Pause</source>
        <translation>Pause</translation>
    </message>
    <message>
        <source>Pause </source>
        <translation>Pause</translation>
    </message>
    <message>
        <source>Fwd</source>
        <translation>Vor</translation>
    </message>
    <message>
        <source>Steps Forward</source>
        <translation>Schritt vorwärts</translation>
    </message>
    <message>
        <source>Duration</source>
        <translation>Dauer</translation>
    </message>
    <message>
        <source>Position</source>
        <translation>Position</translation>
    </message>
    <message>
        <source>Current</source>
        <translation>Aktuell</translation>
    </message>
    <message>
        <source>Next</source>
        <translation>Nächste</translation>
    </message>
    <message>
        <source>no session loaded</source>
        <translation>keine Sitzung geladen</translation>
    </message>
    <message>
        <source>Load Travin Session File</source>
        <translation>Travin-Sitzungsdatei laden</translation>
    </message>
    <message>
        <source>Load Travin Session</source>
        <translation>Travin-Sitzung laden</translation>
    </message>
    <message>
        <source>Error accessing file %1.</source>
        <translation>Fehler beim Zugriff auf die Datei %1.</translation>
    </message>
    <message>
        <source>Invalid Session File</source>
        <translation>Ungültige Sitzungsdatei</translation>
    </message>
    <message>
        <source>No recent sessions</source>
        <translation>Keine zuletzt geöffneten Sitzungen</translation>
    </message>
    <message>
        <source>The session file %1 no longer exists; it has been removed from the recent sessions.</source>
        <translation>Die Sitzungsdatei %1 existiert nicht mehr; sie wurde aus den zuletzt geöffneten Sitzungen entfernt.</translation>
    </message>
    <message>
        <source>Play - connect to the Q7 first</source>
        <translation>Abspielen – zuerst mit dem Q7 verbinden</translation>
    </message>
    <message>
        <source>Start</source>
        <translation>Anfang</translation>
    </message>
    <message>
        <source>End</source>
        <translation>Ende</translation>
    </message>
    <message>
        <source>Elapsed %1</source>
        <translation>Vergangen %1</translation>
    </message>
    <message>
        <source>Remaining %1</source>
        <translation>Verbleibend %1</translation>
    </message>
    <message>
        <source>Session file</source>
        <translation>Sitzungsdatei</translation>
    </message>
</context>
<context>
    <name>travin::SessionRecorder</name>
    <message>
        <source>PAUSED</source>
        <translation>PAUSIERT</translation>
    </message>
    <message>
        <source>NOT SAVING</source>
        <translation>SPEICHERT NICHT</translation>
    </message>
    <message>
        <source>RECORDING</source>
        <translation>AUFNAHME</translation>
    </message>
    <message>
        <source>UNSAVED: %1</source>
        <translation>UNGESICHERT: %1</translation>
    </message>
    <message>
        <source>Recording: %1 lines not yet saved. The disk has not taken them yet; they are kept in order and written when it does (at most %2).</source>
        <translation>Aufnahme: %1 Zeilen noch nicht gesichert. Der Datenträger hat sie noch nicht angenommen; sie werden der Reihe nach aufbewahrt und geschrieben, sobald er es tut (höchstens %2).</translation>
    </message>
</context>
<context>
    <name>travin::SessionReplay</name>
    <message>
        <source>Error accessing file</source>
        <translation>Fehler beim Dateizugriff</translation>
    </message>
    <message>
        <source>Invalid Session File</source>
        <translation>Ungültige Sitzungsdatei</translation>
    </message>
    <message>
        <source>no session loaded</source>
        <translation>keine Sitzung geladen</translation>
    </message>
    <message>
        <source>Ready</source>
        <translation>Bereit</translation>
    </message>
    <message>
        <source>Running</source>
        <translation>Läuft</translation>
    </message>
    <message>
        <source>Pause</source>
        <translation>Pause</translation>
    </message>
    <message>
        <source>Stopped</source>
        <translation>Gestoppt</translation>
    </message>
    <message>
        <source>End</source>
        <translation>Ende</translation>
    </message>
    <message>
        <source>Loading %1…</source>
        <translation>Lade %1…</translation>
    </message>
    <message>
        <source>%1 - line %2 unfinished, not read</source>
        <translation>%1 - Zeile %2 unvollständig, nicht gelesen</translation>
    </message>
</context>
<context>
    <name>travin::SideColumn</name>
    <message>
        <source>Close</source>
        <translation>Schließen</translation>
    </message>
    <message>
        <source>Close %1</source>
        <translation>%1 schließen</translation>
    </message>
</context>
</TS>
