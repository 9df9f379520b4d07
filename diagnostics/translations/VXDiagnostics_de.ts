<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="de_DE">
<context>
    <name>CCmdSendDlg</name>
    <message>
        <source>Send Command</source>
        <translation>Befehl senden</translation>
    </message>
    <message>
        <source>Command:</source>
        <translation>Befehl:</translation>
    </message>
    <message>
        <source>&lt;font color=&quot;red&quot;&gt;* Wrong Syntax!&lt;/font&gt;</source>
        <translation>&lt;font color=&quot;red&quot;&gt;* Falsche Syntax!&lt;/font&gt;</translation>
    </message>
    <message>
        <source>(Sample command: b0, 0, 5, 0)</source>
        <translation>(Beispielbefehl: b0, 0, 5, 0)</translation>
    </message>
    <message>
        <source>Clear Command line after clicking Send button</source>
        <translation>Befehlszeile nach Klick auf Senden leeren</translation>
    </message>
</context>
<context>
    <name>CComPortDlg</name>
    <message>
        <source>Select COM Port</source>
        <translation>COM-Anschluss auswählen</translation>
    </message>
    <message>
        <source>Initiate automatic Veltra hardware detection on local ports.</source>
        <translation>Automatische Erkennung der Veltra-Hardware an den lokalen Anschlüssen starten.</translation>
    </message>
    <message>
        <source>Select the serial communication port from the list or enter the name if it does not appear in the list.</source>
        <translation>Wählen Sie den seriellen Anschluss aus der Liste aus, oder geben Sie seinen Namen ein, wenn er nicht in der Liste steht.</translation>
    </message>
    <message>
        <source>Select</source>
        <translation>Auswählen</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>Abbrechen</translation>
    </message>
    <message>
        <source>Automatic</source>
        <translation>Automatisch</translation>
    </message>
    <message>
        <source>Detect Veltra Hardware</source>
        <translation>Veltra-Hardware erkennen</translation>
    </message>
    <message>
        <source>Manual</source>
        <translation>Manuell</translation>
    </message>
</context>
<context>
    <name>CMessageMenuOptWidget</name>
    <message>
        <source>Select the following menu items that you want to show on Messages menu:</source>
        <translation>Wählen Sie die Einträge, die das Menü Meldungen zeigen soll:</translation>
    </message>
    <message>
        <source>Debug</source>
        <translation>Debug</translation>
    </message>
    <message>
        <source>SDK</source>
        <translation>SDK</translation>
    </message>
    <message>
        <source>File Info</source>
        <translation>Dateiinfo</translation>
    </message>
</context>
<context>
    <name>CPointsPerSecondWidget</name>
    <message>
        <source>Points Per Second</source>
        <translation>Punkte pro Sekunde</translation>
    </message>
    <message>
        <source>The Points Per Second setting determines the number of points per second the Veltra Didir hardware returns while being pressed. 

Higher settings will result in smoother graphics created by the Veltra Didir software. However, a higher setting will cause an increased load on the computer when you press the Veltra Didir interactive whiteboard. </source>
        <translation>Die Einstellung Punkte pro Sekunde bestimmt, wie viele Punkte pro Sekunde die Veltra-Didir-Hardware liefert, während sie berührt wird. 

Höhere Einstellungen ergeben glattere Grafiken in der Veltra-Didir-Software. Eine höhere Einstellung belastet den Computer jedoch stärker, wenn Sie das interaktive Whiteboard Veltra Didir berühren. </translation>
    </message>
    <message>
        <source>Fast</source>
        <translation>Schnell</translation>
    </message>
    <message>
        <source>Slow</source>
        <translation>Langsam</translation>
    </message>
    <message>
        <source>Default</source>
        <translation>Standard</translation>
    </message>
    <message>
        <source>ZR5 - ZR6</source>
        <translation>ZR5 - ZR6</translation>
    </message>
    <message>
        <source>ZR7</source>
        <translation>ZR7</translation>
    </message>
    <message>
        <source>ZR9 and newer</source>
        <translation>ZR9 und neuer</translation>
    </message>
</context>
<context>
    <name>CPrecisionPointsOptWidget</name>
    <message>
        <source>Allow 80 Point Orient</source>
        <translation>Ausrichtung mit 80 Punkten erlauben</translation>
    </message>
</context>
<context>
    <name>CSeriesKScreenSizeDlg</name>
    <message>
        <source>Veltra Didir Model</source>
        <translation>Veltra-Didir-Modell</translation>
    </message>
    <message>
        <source>Didir Model:</source>
        <translation>Didir-Modell:</translation>
    </message>
    <message>
        <source>Model K4 - 48&quot;</source>
        <translation>Modell K4 - 48&quot;</translation>
    </message>
    <message>
        <source>Model K6 - 64&quot;</source>
        <translation>Modell K6 - 64&quot;</translation>
    </message>
    <message>
        <source>Model K8 - 77&quot;</source>
        <translation>Modell K8 - 77&quot;</translation>
    </message>
    <message>
        <source>Model K9 - 94&quot;</source>
        <translation>Modell K9 - 94&quot;</translation>
    </message>
</context>
<context>
    <name>CVXDiagActions</name>
    <message>
        <source>Save as...</source>
        <translation>Speichern unter...</translation>
    </message>
    <message>
        <source>Print...</source>
        <translation>Drucken...</translation>
    </message>
    <message>
        <source>Page Setup...</source>
        <translation>Seite einrichten...</translation>
    </message>
    <message>
        <source>Exit</source>
        <translation>Beenden</translation>
    </message>
    <message>
        <source>Undo</source>
        <translation>Rückgängig</translation>
    </message>
    <message>
        <source>Cut</source>
        <translation>Ausschneiden</translation>
    </message>
    <message>
        <source>Copy</source>
        <translation>Kopieren</translation>
    </message>
    <message>
        <source>Paste</source>
        <translation>Einfügen</translation>
    </message>
    <message>
        <source>ToolBar</source>
        <translation>Symbolleiste</translation>
    </message>
    <message>
        <source>Status Bar</source>
        <translation>Statusleiste</translation>
    </message>
    <message>
        <source>Control Panel Bar</source>
        <translation>Leiste Bedienfeld</translation>
    </message>
    <message>
        <source>Vistrel Bar</source>
        <translation>Leiste Vistrel</translation>
    </message>
    <message>
        <source>QL-770 Bar</source>
        <translation>Leiste QL-770</translation>
    </message>
    <message>
        <source>K-Series Setup</source>
        <translation>K-Serie einrichten</translation>
    </message>
    <message>
        <source>Stop Logging</source>
        <translation>Protokoll anhalten</translation>
    </message>
    <message>
        <source>Show Verbose</source>
        <translation>Ausführliche Meldungen</translation>
    </message>
    <message>
        <source>Show Processed Data</source>
        <translation>Verarbeitete Daten</translation>
    </message>
    <message>
        <source>Show Raw Data</source>
        <translation>Rohdaten</translation>
    </message>
    <message>
        <source>Show XY Data</source>
        <translation>XY-Daten</translation>
    </message>
    <message>
        <source>Show Debug</source>
        <translation>Debug-Meldungen</translation>
    </message>
    <message>
        <source>Show SDK</source>
        <translation>SDK-Meldungen</translation>
    </message>
    <message>
        <source>Show File Info</source>
        <translation>Dateiangaben</translation>
    </message>
    <message>
        <source>Clear Log</source>
        <translation>Protokoll leeren</translation>
    </message>
    <message>
        <source>Start</source>
        <translation>Starten</translation>
    </message>
    <message>
        <source>Stop</source>
        <translation>Anhalten</translation>
    </message>
    <message>
        <source>Save As...</source>
        <translation>Speichern unter...</translation>
    </message>
    <message>
        <source>View...</source>
        <translation>Anzeigen...</translation>
    </message>
    <message>
        <source>Send...</source>
        <translation>Senden...</translation>
    </message>
    <message>
        <source>Advanced Didir Settings...</source>
        <translation>Erweiterte Didir-Einstellungen...</translation>
    </message>
    <message>
        <source>Trace...</source>
        <translation>Spur...</translation>
    </message>
    <message>
        <source>Send Command...</source>
        <translation>Befehl senden...</translation>
    </message>
    <message>
        <source>PnP Enumerate</source>
        <translation>PnP-Aufzählung</translation>
    </message>
    <message>
        <source>Switch Setting Test</source>
        <translation>Schalterstellung prüfen</translation>
    </message>
    <message>
        <source>Options...</source>
        <translation>Optionen...</translation>
    </message>
    <message>
        <source>Help Topic</source>
        <translation>Hilfethemen</translation>
    </message>
    <message>
        <source>About VXDiagnostics...</source>
        <translation>Über VXDiagnostics...</translation>
    </message>
    <message>
        <source>Print</source>
        <translation>Drucken</translation>
    </message>
    <message>
        <source>Start/Stop logging</source>
        <translation>Protokoll starten/anhalten</translation>
    </message>
    <message>
        <source>Clear Log (Del)</source>
        <translation>Protokoll leeren (Entf)</translation>
    </message>
    <message>
        <source>Trace</source>
        <translation>Spur</translation>
    </message>
    <message>
        <source>Report</source>
        <translation>Bericht</translation>
    </message>
    <message>
        <source>Eraser Indicator</source>
        <translation>Anzeige Schwamm</translation>
    </message>
    <message>
        <source>Black Pen Indicator</source>
        <translation>Anzeige schwarzer Stift</translation>
    </message>
    <message>
        <source>Blue Pen Indicator</source>
        <translation>Anzeige blauer Stift</translation>
    </message>
    <message>
        <source>Red Pen Indicator</source>
        <translation>Anzeige roter Stift</translation>
    </message>
    <message>
        <source>Green Pen Indicator</source>
        <translation>Anzeige grüner Stift</translation>
    </message>
    <message>
        <source>Save the active document with a new name</source>
        <translation>Das aktive Dokument unter einem neuen Namen speichern</translation>
    </message>
    <message>
        <source>Print the active document</source>
        <translation>Das aktive Dokument drucken</translation>
    </message>
    <message>
        <source>Ctrl+P</source>
        <translation>Ctrl+P</translation>
    </message>
    <message>
        <source>Change the printer and printing options</source>
        <translation>Drucker und Druckoptionen ändern</translation>
    </message>
    <message>
        <source>Quit the application</source>
        <translation>Die Anwendung beenden</translation>
    </message>
    <message>
        <source>Undo previous action</source>
        <translation>Letzte Aktion rückgängig machen</translation>
    </message>
    <message>
        <source>Ctrl+Z</source>
        <translation>Ctrl+Z</translation>
    </message>
    <message>
        <source>Cut the selection and put it on the Clipboard</source>
        <translation>Die Auswahl ausschneiden und in die Zwischenablage legen</translation>
    </message>
    <message>
        <source>Ctrl+X</source>
        <translation>Ctrl+X</translation>
    </message>
    <message>
        <source>Copy the selection and put it on the Clipboard</source>
        <translation>Die Auswahl kopieren und in die Zwischenablage legen</translation>
    </message>
    <message>
        <source>Ctrl+C</source>
        <translation>Ctrl+C</translation>
    </message>
    <message>
        <source>Insert Clipboard contents</source>
        <translation>Inhalt der Zwischenablage einfügen</translation>
    </message>
    <message>
        <source>Ctrl+V</source>
        <translation>Ctrl+V</translation>
    </message>
    <message>
        <source>Show or hide the toolbar</source>
        <translation>Symbolleiste ein- oder ausblenden</translation>
    </message>
    <message>
        <source>Show or hide the status bar</source>
        <translation>Statusleiste ein- oder ausblenden</translation>
    </message>
    <message>
        <source>Show or hide the Control Panel toolbar</source>
        <translation>Leiste Bedienfeld ein- oder ausblenden</translation>
    </message>
    <message>
        <source>Show or hide the bar for Vistrel technology</source>
        <translation>Leiste für die Vistrel-Technik ein- oder ausblenden</translation>
    </message>
    <message>
        <source>Show or hide the toolbar for QL-770</source>
        <translation>Leiste für QL-770 ein- oder ausblenden</translation>
    </message>
    <message>
        <source>Show or hide the VXK toolbar</source>
        <translation>VXK-Leiste ein- oder ausblenden</translation>
    </message>
    <message>
        <source>Starts/stops logging messages</source>
        <translation>Startet/beendet die Protokollierung der Meldungen</translation>
    </message>
    <message>
        <source>Show verbose messages</source>
        <translation>Ausführliche Meldungen anzeigen</translation>
    </message>
    <message>
        <source>Show processed data messages</source>
        <translation>Meldungen zu verarbeiteten Daten anzeigen</translation>
    </message>
    <message>
        <source>Show raw data messages</source>
        <translation>Meldungen zu Rohdaten anzeigen</translation>
    </message>
    <message>
        <source>Show XY data messages</source>
        <translation>Meldungen zu XY-Daten anzeigen</translation>
    </message>
    <message>
        <source>Show debug messages</source>
        <translation>Debug-Meldungen anzeigen</translation>
    </message>
    <message>
        <source>Show board SDK message</source>
        <translation>SDK-Meldungen der Tafel anzeigen</translation>
    </message>
    <message>
        <source>Show file information in the messages</source>
        <translation>Dateiinformationen in den Meldungen anzeigen</translation>
    </message>
    <message>
        <source>Clears the message log</source>
        <translation>Leert das Meldungsprotokoll</translation>
    </message>
    <message>
        <source>Start Veltra Didir Service</source>
        <translation>Veltra-Didir-Dienst starten</translation>
    </message>
    <message>
        <source>Stop Veltra Didir Service</source>
        <translation>Veltra-Didir-Dienst beenden</translation>
    </message>
    <message>
        <source>Save the current report with a new name</source>
        <translation>Den aktuellen Bericht unter einem neuen Namen speichern</translation>
    </message>
    <message>
        <source>View the active report with default brower</source>
        <translation>Den aktiven Bericht im Standardbrowser anzeigen</translation>
    </message>
    <message>
        <source>Send the active report with default Mail tool</source>
        <translation>Den aktiven Bericht mit dem Standard-E-Mail-Programm senden</translation>
    </message>
    <message>
        <source>Dialog box to change advanced hardware settings</source>
        <translation>Dialogfeld zum Ändern erweiterter Hardwareeinstellungen</translation>
    </message>
    <message>
        <source>Ctrl+A</source>
        <translation>Ctrl+A</translation>
    </message>
    <message>
        <source>Open window that traces interactive whiteboard contacts</source>
        <translation>Fenster öffnen, das die Berührungen des interaktiven Whiteboards aufzeichnet</translation>
    </message>
    <message>
        <source>Dialog box to send commands directly to the hardware</source>
        <translation>Dialogfeld zum direkten Senden von Befehlen an die Hardware</translation>
    </message>
    <message>
        <source>Enumerate the open port with plug-and-play protocal</source>
        <translation>Den offenen Anschluss mit dem Plug-and-Play-Protokoll aufzählen</translation>
    </message>
    <message>
        <source>Report the size the DIP switches are set for</source>
        <translation>Die an den DIP-Schaltern eingestellte Größe melden</translation>
    </message>
    <message>
        <source>Change application settings</source>
        <translation>Anwendungseinstellungen ändern</translation>
    </message>
    <message>
        <source>Ctrl+O</source>
        <translation>Ctrl+O</translation>
    </message>
    <message>
        <source>Launch the help web page with default brower</source>
        <translation>Die Hilfeseite im Standardbrowser öffnen</translation>
    </message>
    <message>
        <source>Display program information, version number and copyright</source>
        <translation>Programminformationen, Versionsnummer und Copyright anzeigen</translation>
    </message>
</context>
<context>
    <name>CVXSeriesKWidget</name>
    <message>
        <source>K-Series Controller Setup</source>
        <translation>Einrichtung des K-Serie-Controllers</translation>
    </message>
    <message>
        <source>Didir Model</source>
        <translation>Didir-Modell</translation>
    </message>
    <message>
        <source>Default Orient</source>
        <translation>Standardausrichtung</translation>
    </message>
    <message>
        <source>Flash</source>
        <translation>Flashen</translation>
    </message>
</context>
<context>
    <name>CVXSettingWidget</name>
    <message>
        <source>Serial Ports</source>
        <translation>Serielle Anschlüsse</translation>
    </message>
    <message>
        <source>Connect...</source>
        <translation>Verbinden...</translation>
    </message>
    <message>
        <source>Disconnect</source>
        <translation>Trennen</translation>
    </message>
    <message>
        <source>Status</source>
        <translation>Status</translation>
    </message>
    <message>
        <source>Mode</source>
        <translation>Modus</translation>
    </message>
    <message>
        <source>Projected (Mouse Mode)</source>
        <translation>Projiziert (Mausmodus)</translation>
    </message>
    <message>
        <source>Non-Projected (Whiteboard Mode)</source>
        <translation>Nicht projiziert (Tafelmodus)</translation>
    </message>
    <message>
        <source>Orient</source>
        <translation>Ausrichten</translation>
    </message>
    <message>
        <source>The Veltra Didir Service is not running</source>
        <translation>Der Veltra-Didir-Dienst läuft nicht</translation>
    </message>
</context>
<context>
    <name>CVistrelResetDlg</name>
    <message>
        <source>Reset Vistrel Hardware Components</source>
        <translation>Vistrel-Hardwarekomponenten zurücksetzen</translation>
    </message>
    <message>
        <source>Master</source>
        <translation>Master</translation>
    </message>
    <message>
        <source>All Cameras</source>
        <translation>Alle Kameras</translation>
    </message>
    <message>
        <source>Camera 1</source>
        <translation>Kamera 1</translation>
    </message>
    <message>
        <source>Camera 2</source>
        <translation>Kamera 2</translation>
    </message>
    <message>
        <source>Camera 0</source>
        <translation>Kamera 0</translation>
    </message>
    <message>
        <source>Camera 3</source>
        <translation>Kamera 3</translation>
    </message>
</context>
<context>
    <name>CVistrelSysTypeDlg</name>
    <message>
        <source>System Type</source>
        <translation>Systemtyp</translation>
    </message>
    <message>
        <source>To change the Vistrel system type select the type from the list and press OK.</source>
        <translation>Um den Vistrel-Systemtyp zu ändern, wählen Sie den Typ aus der Liste und klicken Sie auf OK.</translation>
    </message>
    <message>
        <source>2 Camera</source>
        <translation>2 Kameras</translation>
    </message>
    <message>
        <source>3 Camera</source>
        <translation>3 Kameras</translation>
    </message>
    <message>
        <source>4 Camera</source>
        <translation>4 Kameras</translation>
    </message>
    <message>
        <source>Enable 3 Camera Support Mode</source>
        <translation>Unterstützungsmodus für 3 Kameras aktivieren</translation>
    </message>
</context>
<context>
    <name>LaunchWarnings</name>
    <message>
        <source>VXDiagnostics</source>
        <translation>VXDiagnostics</translation>
    </message>
    <message>
        <source>No web browser was found (%1).</source>
        <translation>Es wurde kein Webbrowser gefunden (%1).</translation>
    </message>
    <message>
        <source>Cannot start %1.
The program %2 was not found.</source>
        <translation>%1 kann nicht gestartet werden.
Das Programm %2 wurde nicht gefunden.</translation>
    </message>
    <message>
        <source>Cannot open Help.
The help page %1 was not found.</source>
        <translation>Die Hilfe kann nicht geöffnet werden.
Die Hilfeseite %1 wurde nicht gefunden.</translation>
    </message>
    <message>
        <source>Cannot open Help.</source>
        <translation>Die Hilfe kann nicht geöffnet werden.</translation>
    </message>
</context>
<context>
    <name>QObject</name>
    <message>
        <source>VXDiagnostics: no display to show the diagnostics window on; start it in a desktop session (DISPLAY or WAYLAND_DISPLAY set)</source>
        <translation>VXDiagnostics: keine Anzeige, um das Diagnosefenster zu zeigen; starten Sie es in einer Desktop-Sitzung (DISPLAY oder WAYLAND_DISPLAY gesetzt)</translation>
    </message>
    <message>
        <source>%1: the display %2 refused access; set XAUTHORITY to the file that holds its cookie</source>
        <translation>%1: die Anzeige %2 hat den Zugang verweigert; setzen Sie XAUTHORITY auf die Datei mit ihrem Cookie</translation>
    </message>
</context>
<context>
    <name>vxdiag::AboutTabWidget</name>
    <message>
        <source>Warning: This computer program is protected by copyright law and international treaties. Unauthorized reproduction or distribution of this program, or any portion of it, may result in severe civil and criminal penalties, and will be prosecuted to the maximum extent possible under the law.</source>
        <translation>Warnung: Dieses Computerprogramm ist durch Urheberrecht und internationale Verträge geschützt. Unbefugte Vervielfältigung oder Verbreitung dieses Programms oder eines Teils davon kann schwere zivil- und strafrechtliche Folgen haben und wird im größtmöglichen gesetzlichen Umfang verfolgt.</translation>
    </message>
    <message>
        <source>Build </source>
        <translation>Build </translation>
    </message>
    <message>
        <source>Technical Support: %1
Switchboard: %2
Fax: %3</source>
        <translation>Technischer Support: %1
Zentrale: %2
Fax: %3</translation>
    </message>
    <message>
        <source>E-mail:</source>
        <translation>E-Mail:</translation>
    </message>
    <message>
        <source>Web:</source>
        <translation>Web:</translation>
    </message>
    <message>
        <source>Cannot read the file.
</source>
        <translation>Die Datei kann nicht gelesen werden.
</translation>
    </message>
    <message>
        <source>All rights reserved.</source>
        <translation>Alle Rechte vorbehalten.</translation>
    </message>
</context>
<context>
    <name>vxdiag::CAboutBoxDialog</name>
    <message>
        <source>Description</source>
        <translation>Beschreibung</translation>
    </message>
    <message>
        <source>License</source>
        <translation>Lizenz</translation>
    </message>
    <message>
        <source>Intellectual Property</source>
        <translation>Geistiges Eigentum</translation>
    </message>
    <message>
        <source>Technical Support</source>
        <translation>Technischer Support</translation>
    </message>
</context>
<context>
    <name>vxdiag::CAdvancedDidirSettingsDlg</name>
    <message>
        <source>Points Per Second</source>
        <translation>Punkte pro Sekunde</translation>
    </message>
    <message>
        <source>Precision Orient</source>
        <translation>Präzisionsausrichtung</translation>
    </message>
    <message>
        <source>Edit Advanced Didir Settings</source>
        <translation>Erweiterte Didir-Einstellungen bearbeiten</translation>
    </message>
</context>
<context>
    <name>vxdiag::CCmdSendDlg</name>
    <message>
        <source>Send</source>
        <translation>Senden</translation>
    </message>
    <message>
        <source>Clear</source>
        <translation>Leeren</translation>
    </message>
</context>
<context>
    <name>vxdiag::CDiagnosticsReport</name>
    <message>
        <source>Diagnostics Report</source>
        <translation>Diagnosebericht</translation>
    </message>
    <message>
        <source>Cannot write the report file %1.</source>
        <translation>Die Berichtsdatei %1 kann nicht geschrieben werden.</translation>
    </message>
</context>
<context>
    <name>vxdiag::CDiagnosticsReportLinux</name>
    <message>
        <source>the report %1 cannot be read</source>
        <translation>der Bericht %1 kann nicht gelesen werden</translation>
    </message>
    <message>
        <source>the picture %1 cannot be read</source>
        <translation>das Bild %1 kann nicht gelesen werden</translation>
    </message>
    <message>
        <source>The board service&apos;s log %1 was left out of the archive: %2.</source>
        <translation>Das Protokoll des Board-Dienstes %1 wurde nicht in das Archiv aufgenommen: %2.</translation>
    </message>
    <message>
        <source>Cannot build the archive %1:<byte value="xd"/>
%2</source>
        <translation>Das Archiv %1 kann nicht erstellt werden:<byte value="xd"/>
%2</translation>
    </message>
    <message>
        <source>The program could not be started: %1</source>
        <translation>Das Programm konnte nicht gestartet werden: %1</translation>
    </message>
    <message>
        <source>The program did not end within %1 seconds and was stopped.</source>
        <translation>Das Programm endete nicht innerhalb von %1 Sekunden und wurde beendet.</translation>
    </message>
    <message>
        <source>The program crashed.</source>
        <translation>Das Programm ist abgestürzt.</translation>
    </message>
    <message>
        <source>The program ended with exit code %1.</source>
        <translation>Das Programm endete mit dem Exit-Code %1.</translation>
    </message>
    <message>
        <source>Please enter your email address, so that Veltra Technical Services will be able to reply to your request.</source>
        <translation>Bitte geben Sie Ihre E-Mail-Adresse ein, damit der technische Dienst von Veltra auf Ihre Anfrage antworten kann.</translation>
    </message>
    <message>
        <source>Please enter the name of the technical support person you have been working with.</source>
        <translation>Bitte geben Sie den Namen des Support-Mitarbeiters ein, mit dem Sie bisher gearbeitet haben.</translation>
    </message>
    <message>
        <source>Please enter your Vivivezaz call number.</source>
        <translation>Bitte geben Sie Ihre Vivivezaz-Anrufnummer ein.</translation>
    </message>
    <message>
        <source>Please enter the serial number of the VeltraDidir.</source>
        <translation>Bitte geben Sie die Seriennummer des VeltraDidir ein.</translation>
    </message>
    <message>
        <source>Diagnostics Report</source>
        <translation>Diagnosebericht</translation>
    </message>
    <message>
        <source>Mail submitted successfully.</source>
        <translation>E-Mail erfolgreich gesendet.</translation>
    </message>
    <message>
        <source>Failed to send diagnostics report</source>
        <translation>Der Diagnosebericht konnte nicht gesendet werden</translation>
    </message>
    <message>
        <source>Failed to run cmd:<byte value="xd"/>
%1</source>
        <translation>Befehl konnte nicht ausgeführt werden:<byte value="xd"/>
%1</translation>
    </message>
    <message>
        <source>Cannot show the report %1.
No web browser was found (%2).</source>
        <translation>Der Bericht %1 kann nicht angezeigt werden.
Es wurde kein Webbrowser gefunden (%2).</translation>
    </message>
</context>
<context>
    <name>vxdiag::COptionsDlg</name>
    <message>
        <source>Messages Menu</source>
        <translation>Menü Meldungen</translation>
    </message>
    <message>
        <source>Options</source>
        <translation>Optionen</translation>
    </message>
</context>
<context>
    <name>vxdiag::CQL770RegisterDlg</name>
    <message>
        <source>Camera %1</source>
        <translation>Kamera %1</translation>
    </message>
    <message>
        <source>Sensor Settings</source>
        <translation>Sensoreinstellungen</translation>
    </message>
    <message>
        <source>Lens Settings</source>
        <translation>Objektiveinstellungen</translation>
    </message>
    <message>
        <source>Get Values</source>
        <translation>Werte abrufen</translation>
    </message>
    <message>
        <source>Close</source>
        <translation>Schließen</translation>
    </message>
    <message>
        <source>Camera Settings</source>
        <translation>Kameraeinstellungen</translation>
    </message>
</context>
<context>
    <name>vxdiag::CQL770VersionDlg</name>
    <message>
        <source>Master</source>
        <translation>Master</translation>
    </message>
    <message>
        <source>Application Version</source>
        <translation>Anwendungsversion</translation>
    </message>
    <message>
        <source>Bootloader Version</source>
        <translation>Bootloader-Version</translation>
    </message>
    <message>
        <source>Manufacturing Version</source>
        <translation>Fertigungsversion</translation>
    </message>
    <message>
        <source>Application Checksum</source>
        <translation>Anwendungsprüfsumme</translation>
    </message>
    <message>
        <source>Bootloader Checksum</source>
        <translation>Bootloader-Prüfsumme</translation>
    </message>
    <message>
        <source>Manufacturing Checksum</source>
        <translation>Fertigungsprüfsumme</translation>
    </message>
    <message>
        <source>Serial Number</source>
        <translation>Seriennummer</translation>
    </message>
    <message>
        <source>Camera %1</source>
        <translation>Kamera %1</translation>
    </message>
    <message>
        <source>Checksum</source>
        <translation>Prüfsumme</translation>
    </message>
    <message>
        <source>Update</source>
        <translation>Aktualisieren</translation>
    </message>
    <message>
        <source>Close</source>
        <translation>Schließen</translation>
    </message>
</context>
<context>
    <name>vxdiag::CServiceLogFollower</name>
    <message>
        <source>The board service&apos;s log %1 cannot be read: %2.</source>
        <translation>Das Protokoll des Board-Dienstes %1 kann nicht gelesen werden: %2.</translation>
    </message>
    <message>
        <source>it is reached through a link another user owns, which is not followed as root</source>
        <translation>der Weg dorthin führt über eine Verknüpfung, die einem anderen Benutzer gehört und der als Root nicht gefolgt wird</translation>
    </message>
</context>
<context>
    <name>vxdiag::CVXDiagTrace</name>
    <message>
        <source>Trace - Veltra Didir Diagnostics</source>
        <translation>Ablaufverfolgung - Veltra Didir Diagnose</translation>
    </message>
</context>
<context>
    <name>vxdiag::CVXDiagWorkbench</name>
    <message>
        <source>&amp;File</source>
        <translation>&amp;Datei</translation>
    </message>
    <message>
        <source>&amp;Edit</source>
        <translation>&amp;Bearbeiten</translation>
    </message>
    <message>
        <source>&amp;View</source>
        <translation>&amp;Ansicht</translation>
    </message>
    <message>
        <source>&amp;Service</source>
        <translation>D&amp;ienst</translation>
    </message>
    <message>
        <source>ToolBar</source>
        <translation>Symbolleiste</translation>
    </message>
    <message>
        <source>Ready</source>
        <translation>Bereit</translation>
    </message>
    <message>
        <source>Start Logging</source>
        <translation>Protokoll starten</translation>
    </message>
    <message>
        <source>Stop Logging</source>
        <translation>Protokoll anhalten</translation>
    </message>
    <message>
        <source>Save As</source>
        <translation>Speichern unter</translation>
    </message>
    <message>
        <source>/usr/tmp/VeltraBoardserivce.log</source>
        <translation>/usr/tmp/VeltraBoardserivce.log</translation>
    </message>
    <message>
        <source>VXDiag Files(*.log)</source>
        <translation>VXDiag-Dateien(*.log)</translation>
    </message>
    <message>
        <source>Application</source>
        <translation>Anwendung</translation>
    </message>
    <message>
        <source>Cannot save log file as %1. </source>
        <translation>Die Protokolldatei kann nicht als %1 gespeichert werden. </translation>
    </message>
    <message>
        <source>Print Document</source>
        <translation>Dokument drucken</translation>
    </message>
    <message>
        <source>*.html</source>
        <translation>*.html</translation>
    </message>
    <message>
        <source>VXDiagnostics</source>
        <translation>VXDiagnostics</translation>
    </message>
    <message>
        <source>WARNING

Use of this function could render your system inoperable.

Please contact Veltra Technical Support at %1 before you attempt to send commands.

</source>
        <translation>WARNUNG

Die Verwendung dieser Funktion kann Ihr System funktionsunfähig machen.

Bitte wenden Sie sich unter %1 an den technischen Support von Veltra, bevor Sie versuchen, Befehle zu senden.

</translation>
    </message>
    <message>
        <source>About Veltra Didir Diagnostics Application</source>
        <translation>Über die Anwendung Veltra Didir Diagnose</translation>
    </message>
    <message>
        <source>Use this program to test the functionality of connected Veltra Didir interactive whiteboards.</source>
        <translation>Mit diesem Programm testen Sie die Funktionen angeschlossener interaktiver Whiteboards von Veltra Didir.</translation>
    </message>
    <message>
        <source>&amp;Messages</source>
        <translation>&amp;Meldungen</translation>
    </message>
    <message>
        <source>&amp;Report</source>
        <translation>Be&amp;richt</translation>
    </message>
    <message>
        <source>&amp;Local</source>
        <translation>&amp;Lokal</translation>
    </message>
    <message>
        <source>&amp;Tools</source>
        <translation>E&amp;xtras</translation>
    </message>
    <message>
        <source>&amp;Help</source>
        <translation>&amp;Hilfe</translation>
    </message>
    <message>
        <source>The diagnostics report was not mailed.
Its archive was left at %1.</source>
        <translation>Der Diagnosebericht wurde nicht verschickt.
Sein Archiv liegt unter %1.</translation>
    </message>
</context>
<context>
    <name>vxdiag::CVXDiagnosticsQt</name>
    <message>
        <source>Veltra Didir Diagnostics</source>
        <translation>Veltra Didir Diagnose</translation>
    </message>
    <message>
        <source>VXDiagnostics</source>
        <translation>VXDiagnostics</translation>
    </message>
    <message>
        <source>Would you like all FLAG settings set back to normal?</source>
        <translation>Möchten Sie alle FLAG-Einstellungen auf normal zurücksetzen?</translation>
    </message>
    <message>
        <source>Application</source>
        <translation>Anwendung</translation>
    </message>
    <message>
        <source>The original log file doesn&apos;t exist.</source>
        <translation>Die ursprüngliche Protokolldatei existiert nicht.</translation>
    </message>
</context>
<context>
    <name>vxdiag::CVXGlowbarWidget</name>
    <message>
        <source>Control Panel Query</source>
        <translation>Bedienfeld abfragen</translation>
    </message>
    <message>
        <source>Presence</source>
        <translation>Vorhanden</translation>
    </message>
    <message>
        <source>Checksum</source>
        <translation>Prüfsumme</translation>
    </message>
    <message>
        <source>FW Ver</source>
        <translation>FW-Vers.</translation>
    </message>
    <message>
        <source>HW Mod</source>
        <translation>HW-Mod.</translation>
    </message>
    <message>
        <source>Power</source>
        <translation>Strom</translation>
    </message>
    <message>
        <source>Lamp</source>
        <translation>Lampe</translation>
    </message>
    <message>
        <source>Kestrel 20 Unit</source>
        <translation>Kestrel 20 Unit</translation>
    </message>
    <message>
        <source>Volume</source>
        <translation>Lautstärke</translation>
    </message>
    <message>
        <source>Brightness</source>
        <translation>Helligkeit</translation>
    </message>
    <message>
        <source>Contrast</source>
        <translation>Kontrast</translation>
    </message>
    <message>
        <source>Mode</source>
        <translation>Modus</translation>
    </message>
    <message>
        <source>Operational Mode</source>
        <translation>Betriebsmodus</translation>
    </message>
    <message>
        <source>Control Panel Get</source>
        <translation>Bedienfeld lesen</translation>
    </message>
    <message>
        <source>Get All Current Settings</source>
        <translation>Alle aktuellen Einstellungen abrufen</translation>
    </message>
    <message>
        <source>Control Panel Set</source>
        <translation>Bedienfeld setzen</translation>
    </message>
    <message>
        <source>Toggle</source>
        <translation>Umschalten</translation>
    </message>
    <message>
        <source>RGB 1</source>
        <translation>RGB 1</translation>
    </message>
    <message>
        <source>RGB 2</source>
        <translation>RGB 2</translation>
    </message>
    <message>
        <source>RGB 3</source>
        <translation>RGB 3</translation>
    </message>
    <message>
        <source>Video 1</source>
        <translation>Video 1</translation>
    </message>
    <message>
        <source>Video 2</source>
        <translation>Video 2</translation>
    </message>
    <message>
        <source>DVD</source>
        <translation>DVD</translation>
    </message>
    <message>
        <source>PCCARD</source>
        <translation>PCCARD</translation>
    </message>
    <message>
        <source>COMPONENT</source>
        <translation>KOMPONENTE</translation>
    </message>
    <message>
        <source>A</source>
        <translation>A</translation>
    </message>
    <message>
        <source>B</source>
        <translation>B</translation>
    </message>
    <message>
        <source>C</source>
        <translation>C</translation>
    </message>
    <message>
        <source>D</source>
        <translation>D</translation>
    </message>
    <message>
        <source>DVI</source>
        <translation>DVI</translation>
    </message>
    <message>
        <source>Mute</source>
        <translation>Stumm</translation>
    </message>
    <message>
        <source>On</source>
        <translation>Ein</translation>
    </message>
    <message>
        <source>Off</source>
        <translation>Aus</translation>
    </message>
    <message>
        <source>Pic Mute</source>
        <translation>Bild aus</translation>
    </message>
    <message>
        <source>Input</source>
        <translation>Eingang</translation>
    </message>
    <message>
        <source>Video Conferencing</source>
        <translation>Videokonferenz</translation>
    </message>
    <message>
        <source>Control PC</source>
        <translation>Steuer-PC</translation>
    </message>
    <message>
        <source>PC Direct</source>
        <translation>PC direkt</translation>
    </message>
    <message>
        <source>S-Video</source>
        <translation>S-Video</translation>
    </message>
</context>
<context>
    <name>vxdiag::CVXQL770barWidget</name>
    <message>
        <source>QL770</source>
        <translation>QL770</translation>
    </message>
    <message>
        <source>System Test</source>
        <translation>Systemtest</translation>
    </message>
    <message>
        <source>View</source>
        <translation>Ansicht</translation>
    </message>
    <message>
        <source>Version</source>
        <translation>Version</translation>
    </message>
    <message>
        <source>Registers</source>
        <translation>Register</translation>
    </message>
    <message>
        <source>Calibration</source>
        <translation>Kalibrierung</translation>
    </message>
    <message>
        <source>Tracker</source>
        <translation>Tracker</translation>
    </message>
</context>
<context>
    <name>vxdiag::CVXSeriesKWidget</name>
    <message>
        <source>Choose a file</source>
        <translation>Datei auswählen</translation>
    </message>
    <message>
        <source>File (*)</source>
        <translation>Datei (*)</translation>
    </message>
</context>
<context>
    <name>vxdiag::CVXSettingWidget</name>
    <message>
        <source>This Veltra Didir interactive whiteboard is working properly.</source>
        <translation>Diese interaktive Veltra-Didir-Tafel arbeitet einwandfrei.</translation>
    </message>
    <message>
        <source>This Veltra Didir interactive whiteboard is not currently active.</source>
        <translation>Diese interaktive Veltra-Didir-Tafel ist derzeit nicht aktiv.</translation>
    </message>
    <message>
        <source>The port for this device is in use by another application.</source>
        <translation>Der Anschluss dieses Geräts wird von einer anderen Anwendung verwendet.</translation>
    </message>
    <message>
        <source>The port for this device could not be found. </source>
        <translation>Der Anschluss dieses Geräts wurde nicht gefunden. </translation>
    </message>
    <message>
        <source>This Veltra Didir is upplugged or not available.</source>
        <translation>Diese Veltra-Didir-Tafel ist nicht angeschlossen oder nicht verfügbar.</translation>
    </message>
    <message>
        <source>No data is being received on this port.</source>
        <translation>An diesem Anschluss werden keine Daten empfangen.</translation>
    </message>
    <message>
        <source>Analyzing incoming data to determine if it is a Veltra Didir interactive whiteboard.</source>
        <translation>Die eingehenden Daten werden geprüft, um festzustellen, ob es sich um eine interaktive Veltra-Didir-Tafel handelt.</translation>
    </message>
    <message>
        <source>Data is being received, but communication to the interactive whiteboard is not working correctly. The LEDs will not function properly.</source>
        <translation>Es werden Daten empfangen, aber die Verbindung zum interaktiven Whiteboard funktioniert nicht richtig. Die LEDs arbeiten nicht ordnungsgemäß.</translation>
    </message>
    <message>
        <source>This Veltra Didir interactive whiteboard is disabled. </source>
        <translation>Diese interaktive Veltra-Didir-Tafel ist deaktiviert. </translation>
    </message>
    <message>
        <source>Veltra Didir interactive whiteboard not connected to Veltra USB Adapter.</source>
        <translation>Die interaktive Veltra-Didir-Tafel ist nicht mit dem Veltra-USB-Adapter verbunden.</translation>
    </message>
    <message>
        <source>The status for this interactive whiteboard could not be determined.</source>
        <translation>Der Status dieser interaktiven Tafel konnte nicht ermittelt werden.</translation>
    </message>
    <message>
        <source>No Veltra Boards are connected. </source>
        <translation>Es sind keine Veltra-Tafeln angeschlossen. </translation>
    </message>
    <message>
        <source>The Veltra Didir Service is not running</source>
        <translation>Der Veltra-Didir-Dienst läuft nicht</translation>
    </message>
    <message>
        <source>VXDiagnostics</source>
        <translation>VXDiagnostics</translation>
    </message>
    <message>
        <source>Are you sure you want to switch to Non-Projected mode? In this
mode, you&apos;ll lose the ability to control your computer by touching 
the interactive whiteboard. If you do want to switch to Non-Projected 
mode, use Pagora software to capture your notes.

</source>
        <translation>Möchten Sie wirklich in den nicht projizierten Modus wechseln? In diesem
Modus können Sie Ihren Computer nicht mehr durch Berühren des
interaktiven Whiteboards steuern. Wenn Sie in den nicht projizierten
Modus wechseln möchten, halten Sie Ihre Notizen mit der Pagora-Software fest.

</translation>
    </message>
    <message>
        <source>Searching for the Veltra Didir Service...</source>
        <translation>Der Veltra-Didir-Dienst wird gesucht...</translation>
    </message>
</context>
<context>
    <name>vxdiag::CVXVistrelbarWidget</name>
    <message>
        <source>Vistrel</source>
        <translation>Vistrel</translation>
    </message>
    <message>
        <source>View</source>
        <translation>Ansicht</translation>
    </message>
    <message>
        <source>Version</source>
        <translation>Version</translation>
    </message>
    <message>
        <source>Registers</source>
        <translation>Register</translation>
    </message>
    <message>
        <source>System Type</source>
        <translation>Systemtyp</translation>
    </message>
    <message>
        <source>Reset</source>
        <translation>Zurücksetzen</translation>
    </message>
    <message>
        <source>Calibration</source>
        <translation>Kalibrierung</translation>
    </message>
    <message>
        <source>Tracker</source>
        <translation>Tracker</translation>
    </message>
    <message>
        <source>Enumeration</source>
        <translation>Aufzählung</translation>
    </message>
</context>
<context>
    <name>vxdiag::CVistrelRegisterDlg</name>
    <message>
        <source>Camera %1</source>
        <translation>Kamera %1</translation>
    </message>
    <message>
        <source>Integration Time:</source>
        <translation>Integrationszeit:</translation>
    </message>
    <message>
        <source>Exposure</source>
        <translation>Belichtung</translation>
    </message>
    <message>
        <source>Gain:</source>
        <translation>Verstärkung:</translation>
    </message>
    <message>
        <source>AtoD:</source>
        <translation>A/D:</translation>
    </message>
    <message>
        <source>Frame Rate</source>
        <translation>Bildrate</translation>
    </message>
    <message>
        <source>Row Delay:</source>
        <translation>Zeilenverzögerung:</translation>
    </message>
    <message>
        <source>Frame Delay:</source>
        <translation>Bildverzögerung:</translation>
    </message>
    <message>
        <source>Window Settings</source>
        <translation>Fenstereinstellungen</translation>
    </message>
    <message>
        <source>Start Column:</source>
        <translation>Startspalte:</translation>
    </message>
    <message>
        <source>Start Row:</source>
        <translation>Startzeile:</translation>
    </message>
    <message>
        <source>Get Values</source>
        <translation>Werte abrufen</translation>
    </message>
    <message>
        <source>Close</source>
        <translation>Schließen</translation>
    </message>
    <message>
        <source>Camera Sensor Settings</source>
        <translation>Einstellungen des Kamerasensors</translation>
    </message>
</context>
<context>
    <name>vxdiag::CVistrelVersionDialog</name>
    <message>
        <source>Application Version</source>
        <translation>Anwendungsversion</translation>
    </message>
    <message>
        <source>Boot Loader Version</source>
        <translation>Bootloader-Version</translation>
    </message>
    <message>
        <source>Manufacturing Version</source>
        <translation>Fertigungsversion</translation>
    </message>
    <message>
        <source>Application Checksum</source>
        <translation>Anwendungsprüfsumme</translation>
    </message>
    <message>
        <source>Boot Loader Checksum</source>
        <translation>Bootloader-Prüfsumme</translation>
    </message>
    <message>
        <source>Serial Numbers</source>
        <translation>Seriennummern</translation>
    </message>
    <message>
        <source>Vistrel Master</source>
        <translation>Vistrel-Master</translation>
    </message>
    <message>
        <source>Carmera 0</source>
        <translation>Kamera 0</translation>
    </message>
    <message>
        <source>Carmera 1</source>
        <translation>Kamera 1</translation>
    </message>
    <message>
        <source>Carmera 2</source>
        <translation>Kamera 2</translation>
    </message>
    <message>
        <source>Carmera 3</source>
        <translation>Kamera 3</translation>
    </message>
    <message>
        <source>Control Panel</source>
        <translation>Bedienfeld</translation>
    </message>
    <message>
        <source>Vistrel Versions</source>
        <translation>Vistrel-Versionen</translation>
    </message>
    <message>
        <source>Vistrel Checksums</source>
        <translation>Vistrel-Prüfsummen</translation>
    </message>
    <message>
        <source>Update</source>
        <translation>Aktualisieren</translation>
    </message>
    <message>
        <source>Close</source>
        <translation>Schließen</translation>
    </message>
</context>
</TS>
