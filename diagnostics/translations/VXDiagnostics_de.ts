<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="de_DE">
<context>
    <name>CVXDiagnosticsQt</name>
    <message>
        <source>Veltra Didir Diagnostics</source>
        <translation>Veltra Didir Diagnose</translation>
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
</context>
<context>
    <name>CVXDiagWorkbench</name>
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
        <source>Messages</source>
        <translation>Meldungen</translation>
    </message>
    <message>
        <source>&amp;Service</source>
        <translation>&amp;Dienst</translation>
    </message>
    <message>
        <source>Report</source>
        <translation>Bericht</translation>
    </message>
    <message>
        <source>Local</source>
        <translation>Lokal</translation>
    </message>
    <message>
        <source>Tools</source>
        <translation>Extras</translation>
    </message>
    <message>
        <source>Help</source>
        <translation>Hilfe</translation>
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
        <source>Print Document</source>
        <translation>Dokument drucken</translation>
    </message>
    <message>
        <source>Save As</source>
        <translation>Speichern unter</translation>
    </message>
    <message>
        <source>Application</source>
        <translation>Anwendung</translation>
    </message>
    <message>
        <source>The original log file doesn't exist.</source>
        <translation>Die ursprüngliche Protokolldatei existiert nicht.</translation>
    </message>
    <message>
        <source>Cannot save log file as %1. </source>
        <translation>Die Protokolldatei kann nicht als %1 gespeichert werden. </translation>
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
</context>
</TS>
