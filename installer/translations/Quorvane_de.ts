<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="de">
<context>
    <name>About</name>
    <message>
        <source>Accept</source>
        <translation>Annehmen</translation>
    </message>
    <message>
        <source>Decline</source>
        <translation>Ablehnen</translation>
    </message>
    <message>
        <source>The text is longer than 1 MiB and was cut here.</source>
        <translation>Der Text ist länger als 1 MiB und wurde hier abgeschnitten.</translation>
    </message>
</context>
<context>
    <name>AboutDialog</name>
    <message>
        <source>License</source>
        <translation>Lizenz</translation>
    </message>
    <message>
        <source>About</source>
        <translation>Info</translation>
    </message>
</context>
<context>
    <name>CApplicationFactory</name>
    <message>
        <source>Quorvane needs administrator rights to install, update and remove galleries for every user of this computer.</source>
        <translation>Quorvane braucht Administratorrechte, um Galerien für alle Benutzer dieses Computers zu installieren, zu aktualisieren und zu entfernen.</translation>
    </message>
</context>
<context>
    <name>GalleryChooser</name>
    <message>
        <source>Select a Gallery</source>
        <translation>Galerie auswählen</translation>
    </message>
    <message>
        <source>Select a Gallery to manage</source>
        <translation>Wählen Sie die zu verwaltende Galerie</translation>
    </message>
    <message>
        <source>Uninstall</source>
        <translation>Deinstallieren</translation>
    </message>
    <message>
        <source>Other Gallery...</source>
        <translation>Andere Galerie...</translation>
    </message>
    <message>
        <source>Gallery Collections</source>
        <translation>Galeriesammlungen</translation>
    </message>
    <message>
        <source>Select a Gallery Collection to install</source>
        <translation>Zu installierende Galeriesammlung auswählen</translation>
    </message>
    <message>
        <source>The selected Gallery will be completely removed from the system. Do you want to continue?</source>
        <translation>Die ausgewählte Galerie wird vollständig vom System entfernt. Möchten Sie fortfahren?</translation>
    </message>
</context>
<context>
    <name>GalleryInstallation</name>
    <message>
        <source>it could not be fetched from the source</source>
        <translation>es konnte nicht von der Quelle geholt werden</translation>
    </message>
    <message>
        <source>it could not be copied into the download folder</source>
        <translation>es konnte nicht in den Download-Ordner kopiert werden</translation>
    </message>
    <message>
        <source>it is no readable collection package (not a ZIP archive, damaged, or without its manifest)</source>
        <translation>es ist kein lesbares Sammlungspaket (kein ZIP-Archiv, beschädigt oder ohne Manifest)</translation>
    </message>
    <message>
        <source>it unpacks to more than allowed, so nothing of it was installed</source>
        <translation>es entpackt sich zu mehr als erlaubt, daher wurde nichts davon installiert</translation>
    </message>
    <message>
        <source>%1 changed while it was being installed; install again</source>
        <translation>%1 wurde während der Installation geändert; bitte erneut installieren</translation>
    </message>
    <message>
        <source>its files could not be installed</source>
        <translation>seine Dateien konnten nicht installiert werden</translation>
    </message>
</context>
<context>
    <name>MainWindow</name>
    <message>
        <source>Veltra Tessaline</source>
        <translation>Veltra Tessaline</translation>
    </message>
    <message>
        <source>Categories to Add/Remove</source>
        <translation>Kategorien hinzufügen/entfernen</translation>
    </message>
    <message>
        <source>1</source>
        <translation>1</translation>
    </message>
    <message>
        <source>Available Updates</source>
        <translation>Verfügbare Aktualisierungen</translation>
    </message>
    <message>
        <source>Summary of Changes</source>
        <translation>Zusammenfassung der Änderungen</translation>
    </message>
    <message>
        <source>Installation folder for Gallery content:</source>
        <translation>Installationsordner für Galerieinhalte:</translation>
    </message>
    <message>
        <source>Browse</source>
        <translation>Durchsuchen</translation>
    </message>
    <message>
        <source>Quorvane</source>
        <translation>Quorvane</translation>
    </message>
    <message>
        <source>About</source>
        <translation>Info</translation>
    </message>
    <message>
        <source>Next &gt;&gt;</source>
        <translation>Weiter &gt;&gt;</translation>
    </message>
    <message>
        <source>Connection Options</source>
        <translation>Verbindungsoptionen</translation>
    </message>
    <message>
        <source>All Categories</source>
        <translation>Alle Kategorien</translation>
    </message>
    <message>
        <source>All Updates</source>
        <translation>Alle Aktualisierungen</translation>
    </message>
    <message>
        <source>No updates available at this time</source>
        <translation>Zurzeit keine Aktualisierungen verfügbar</translation>
    </message>
    <message>
        <source>Categories to Add</source>
        <translation>Hinzuzufügende Kategorien</translation>
    </message>
    <message>
        <source>Categories to Update</source>
        <translation>Zu aktualisierende Kategorien</translation>
    </message>
    <message>
        <source>Categories to Remove</source>
        <translation>Zu entfernende Kategorien</translation>
    </message>
    <message>
        <source>Failed to read current state of the Gallery.</source>
        <translation>Der aktuelle Zustand der Galerie konnte nicht gelesen werden.</translation>
    </message>
    <message>
        <source>The Gallery changes have been canceled.</source>
        <translation>Die Änderungen an der Galerie wurden abgebrochen.</translation>
    </message>
    <message>
        <source>The Quorvane encountered an error while trying to make the changes. The changes have not been completed.</source>
        <translation>Quorvane ist beim Ausführen der Änderungen auf einen Fehler gestoßen. Die Änderungen wurden nicht abgeschlossen.</translation>
    </message>
    <message>
        <source>Failed: %1</source>
        <translation>Fehlgeschlagen: %1</translation>
    </message>
    <message>
        <source>Do you also want to delete all the information about this Gallery?</source>
        <translation>Möchten Sie auch alle Informationen über diese Galerie löschen?</translation>
    </message>
</context>
<context>
    <name>ProgressDialog</name>
    <message>
        <source>TextLabel</source>
        <translation>TextLabel</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>Abbrechen</translation>
    </message>
</context>
<context>
    <name>ProgressDlg</name>
    <message>
        <source>Downloading...</source>
        <translation>Herunterladen...</translation>
    </message>
    <message>
        <source>Installing...</source>
        <translation>Installieren...</translation>
    </message>
    <message>
        <source>Uninstalling...</source>
        <translation>Deinstallieren...</translation>
    </message>
    <message>
        <source>Reading...</source>
        <translation>Lesen...</translation>
    </message>
    <message>
        <source>Canceled...</source>
        <translation>Abgebrochen...</translation>
    </message>
    <message>
        <source>Complete.</source>
        <translation>Fertig.</translation>
    </message>
    <message>
        <source>Failed.</source>
        <translation>Fehlgeschlagen.</translation>
    </message>
    <message>
        <source>Veltra Quorvane: Please Wait...</source>
        <translation>Veltra Quorvane: Bitte warten...</translation>
    </message>
    <message>
        <source>Category:</source>
        <translation>Kategorie:</translation>
    </message>
    <message>
        <source>Current File:</source>
        <translation>Datei:</translation>
    </message>
    <message>
        <source>Finish</source>
        <translation>Fertig stellen</translation>
    </message>
    <message>
        <source>The Gallery changes have been canceled.</source>
        <translation>Die Änderungen an der Galerie wurden abgebrochen.</translation>
    </message>
    <message>
        <source>The Gallery changes were not all completed.</source>
        <translation>Nicht alle Änderungen an der Galerie wurden ausgeführt.</translation>
    </message>
    <message>
        <source>The Gallery changes are complete.</source>
        <translation>Die Änderungen an der Galerie sind abgeschlossen.</translation>
    </message>
</context>
<context>
    <name>QObject</name>
    <message>
        <source>Could not load the configuration.</source>
        <translation>Die Konfiguration konnte nicht geladen werden.</translation>
    </message>
    <message>
        <source>You must have write permissions for the destination directory:
%1</source>
        <translation>Sie benötigen Schreibrechte für den Zielordner:
%1</translation>
    </message>
    <message>
        <source>Quorvane</source>
        <translation>Quorvane</translation>
    </message>
    <message>
        <source>Please select another directory.</source>
        <translation>Bitte wählen Sie einen anderen Ordner.</translation>
    </message>
    <message>
        <source>Could not read preferences.</source>
        <translation>Die Einstellungen konnten nicht gelesen werden.</translation>
    </message>
    <message>
        <source>Could not save preferences.</source>
        <translation>Die Einstellungen konnten nicht gespeichert werden.</translation>
    </message>
    <message>
        <source>Could not copy the configuration files.</source>
        <translation>Die Konfigurationsdateien konnten nicht kopiert werden.</translation>
    </message>
    <message>
        <source>Could not download the file:
%1
Make sure the computer has an active Internet connection.</source>
        <translation>Die Datei konnte nicht heruntergeladen werden:
%1
Stellen Sie sicher, dass der Computer mit dem Internet verbunden ist.</translation>
    </message>
    <message>
        <source>Could not register file associations.</source>
        <translation>Die Dateizuordnungen konnten nicht registriert werden.</translation>
    </message>
    <message>
        <source>Cannot find the source for this Gallery.</source>
        <translation>Die Quelle dieser Galerie wurde nicht gefunden.</translation>
    </message>
    <message>
        <source>There is an update for the application. Click OK to start.</source>
        <translation>Es gibt eine Aktualisierung für das Programm. Klicken Sie auf OK, um sie zu starten.</translation>
    </message>
    <message>
        <source>Could not download the update for Quorvane.</source>
        <translation>Die Aktualisierung für Quorvane konnte nicht heruntergeladen werden.</translation>
    </message>
    <message>
        <source>Uninstall complete.</source>
        <translation>Deinstallation abgeschlossen.</translation>
    </message>
    <message>
        <source>Another instance of this application is running. Please use it instead.</source>
        <translation>Dieses Programm läuft bereits. Bitte verwenden Sie das laufende Programm.</translation>
    </message>
    <message>
        <source>The option -waitforcd needs -source with the folder of the medium.</source>
        <translation>Die Option -waitforcd braucht -source mit dem Ordner des Datenträgers.</translation>
    </message>
    <message>
        <source>Do you want to remove all the installed Galleries?</source>
        <translation>Möchten Sie alle installierten Galerien entfernen?</translation>
    </message>
    <message>
        <source>Select a folder for new gallery location</source>
        <translation>Ordner für den neuen Galerie-Speicherort auswählen</translation>
    </message>
    <message>
        <source>Administrator rights are needed, but none of kdesu, gksudo and sudo was found.</source>
        <translation>Administratorrechte werden benötigt, aber keines der Programme kdesu, gksudo und sudo wurde gefunden.</translation>
    </message>
    <message>
        <source>You must have write permissions for this directory.</source>
        <translation>Sie benötigen Schreibrechte für diesen Ordner.</translation>
    </message>
    <message>
        <source>%1 could not be read</source>
        <translation>%1 konnte nicht gelesen werden</translation>
    </message>
    <message>
        <source>no configuration was named: -configuration takes a collection file or its folder, -guid the id of a registered gallery</source>
        <translation>keine Konfiguration angegeben: -configuration nimmt eine Sammlungsdatei oder ihren Ordner, -guid die Kennung einer registrierten Galerie</translation>
    </message>
    <message>
        <source>&quot;%1&quot; was ignored (-configuration takes it)</source>
        <translation>„%1“ wurde ignoriert (-configuration nimmt es)</translation>
    </message>
    <message>
        <source>Quorvane: no display to show the installer on; run a console action instead (Quorvane -h lists them)</source>
        <translation>Quorvane: keine Anzeige, um das Installationsprogramm zu zeigen; führen Sie stattdessen eine Konsolenaktion aus (Quorvane -h listet sie auf)</translation>
    </message>
    <message>
        <source>%1: the display %2 refused access; set XAUTHORITY to the file that holds its cookie</source>
        <translation>%1: die Anzeige %2 hat den Zugang verweigert; setzen Sie XAUTHORITY auf die Datei mit ihrem Cookie</translation>
    </message>
    <message>
        <source>cannot create the folder %1: %2</source>
        <translation>der Ordner %1 kann nicht angelegt werden: %2</translation>
    </message>
</context>
<context>
    <name>ReadProgressDlg</name>
    <message>
        <source>Downloading...</source>
        <translation>Herunterladen...</translation>
    </message>
    <message>
        <source>Installing...</source>
        <translation>Installieren...</translation>
    </message>
    <message>
        <source>Reading...</source>
        <translation>Lesen...</translation>
    </message>
    <message>
        <source>Canceled...</source>
        <translation>Abgebrochen...</translation>
    </message>
    <message>
        <source>Complete.</source>
        <translation>Fertig.</translation>
    </message>
    <message>
        <source>Failed.</source>
        <translation>Fehlgeschlagen.</translation>
    </message>
    <message>
        <source>Gathering required information...</source>
        <translation>Benötigte Informationen werden gesammelt...</translation>
    </message>
</context>
<context>
    <name>WaitForCD</name>
    <message>
        <source>Dialog</source>
        <translation>Dialog</translation>
    </message>
    <message>
        <source>Browse</source>
        <translation>Durchsuchen</translation>
    </message>
</context>
<context>
    <name>WaitForCDDlg</name>
    <message>
        <source>Veltra Quorvane</source>
        <translation>Veltra Quorvane</translation>
    </message>
    <message>
        <source>Please insert Gallery CD: </source>
        <translation>Bitte legen Sie die Galerie-CD ein: </translation>
    </message>
    <message>
        <source>Gallery Collections</source>
        <translation>Galeriesammlungen</translation>
    </message>
</context>
</TS>
