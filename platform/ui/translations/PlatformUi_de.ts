<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="de_DE">
<context>
    <name>CPasswordDialog</name>
    <message>
        <source>Type your own password, the password of the user %1.</source>
        <translation>Geben Sie Ihr eigenes Passwort ein, das Passwort des Benutzers %1.</translation>
    </message>
    <message>
        <source>The password was refused too often. The administrator rights were not granted, and the program ends.</source>
        <translation>Das Passwort wurde zu oft abgelehnt. Die Administratorrechte wurden nicht erteilt, und das Programm wird beendet.</translation>
    </message>
    <message>
        <source>Authentication</source>
        <translation>Authentifizierung</translation>
    </message>
    <message>
        <source>Type your user name and password.</source>
        <translation>Geben Sie Ihren Benutzernamen und Ihr Passwort ein.</translation>
    </message>
    <message>
        <source>User Name:</source>
        <translation>Benutzername:</translation>
    </message>
    <message>
        <source>Password:</source>
        <translation>Passwort:</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>Abbrechen</translation>
    </message>
    <message>
        <source>OK</source>
        <translation>OK</translation>
    </message>
    <message>
        <source>Type your password.</source>
        <translation>Geben Sie Ihr Passwort ein.</translation>
    </message>
</context>
<context>
    <name>HttpTransfer</name>
    <message>
        <source>the proxy&apos;s demand for credentials was refused</source>
        <translation>die Anmeldedaten, die der Proxy verlangte, wurden verweigert</translation>
    </message>
    <message>
        <source>the proxy refused the user name and password</source>
        <translation>der Proxy hat Benutzername und Passwort abgelehnt</translation>
    </message>
    <message>
        <source>not finished within %1 s</source>
        <translation>nicht innerhalb von %1 s fertig</translation>
    </message>
    <message>
        <source>no answer for %1 s</source>
        <translation>keine Antwort seit %1 s</translation>
    </message>
    <message>
        <source>less than %1 bytes arrived in %2 s</source>
        <translation>weniger als %1 Bytes kamen in %2 s an</translation>
    </message>
    <message>
        <source>the answer is larger than the %1 bytes expected</source>
        <translation>die Antwort ist größer als die erwarteten %1 Bytes</translation>
    </message>
    <message>
        <source>not enough free space for the %1 bytes announced</source>
        <translation>nicht genug freier Speicherplatz für die angekündigten %1 Bytes</translation>
    </message>
    <message>
        <source>cannot write the file</source>
        <translation>die Datei kann nicht geschrieben werden</translation>
    </message>
    <message>
        <source>the server answered %1 %2</source>
        <translation>der Server antwortete %1 %2</translation>
    </message>
    <message>
        <source>no answer</source>
        <translation>keine Antwort</translation>
    </message>
    <message>
        <source>%1 of %2 bytes arrived</source>
        <translation>%1 von %2 Bytes kamen an</translation>
    </message>
</context>
<context>
    <name>MarkupLayoutCheck</name>
    <message>
        <source>Other users may write %1: remove the write bit for group and others (chmod g-w,o-w %2).</source>
        <translation>Andere Benutzer dürfen %1 schreiben: Entfernen Sie das Schreibrecht für Gruppe und andere (chmod g-w,o-w %2).</translation>
    </message>
    <message>
        <source>%1 belongs to another user: install the program in folders that root owns.</source>
        <translation>%1 gehört einem anderen Benutzer: Installieren Sie das Programm in Ordnern, die root gehören.</translation>
    </message>
    <message>
        <source>%1 belongs to another user: install the program in folders that you or root own.</source>
        <translation>%1 gehört einem anderen Benutzer: Installieren Sie das Programm in Ordnern, die Ihnen oder root gehören.</translation>
    </message>
    <message>
        <source>%1 is a link that another user owns: start the program by a path without it.</source>
        <translation>%1 ist eine Verknüpfung, die einem anderen Benutzer gehört: Starten Sie das Programm über einen Pfad ohne sie.</translation>
    </message>
    <message>
        <source>%1 is a folder that every user may write: install the program in a folder of its own.</source>
        <translation>%1 ist ein Ordner, in den jeder Benutzer schreiben darf: Installieren Sie das Programm in einem eigenen Ordner.</translation>
    </message>
    <message>
        <source>Markup layout child %1 is not started with root rights (it must be root&apos;s own file, not a link, and no other user may change it or a folder on its way); rich texts are shown as plain text.</source>
        <translation>Das Layoutprogramm für Textauszeichnungen %1 wird mit Administratorrechten nicht gestartet (es muss eine eigene Datei von root sein, keine Verknüpfung, und kein anderer Benutzer darf es oder einen Ordner auf seinem Weg ändern können); formatierte Texte werden als reiner Text angezeigt.</translation>
    </message>
    <message>
        <source>Markup layout child %1 is not started (it must be this user&apos;s own file or root&apos;s, not a link, and no other user may change it or a folder on its way); rich texts are shown as plain text.</source>
        <translation>Das Layoutprogramm für Textauszeichnungen %1 wird nicht gestartet (es muss eine eigene Datei dieses Benutzers oder von root sein, keine Verknüpfung, und kein anderer Benutzer darf es oder einen Ordner auf seinem Weg ändern können); formatierte Texte werden als reiner Text angezeigt.</translation>
    </message>
    <message>
        <source>Markup layout child %1 not found beside the program; rich texts are shown as plain text.</source>
        <translation>Das Layoutprogramm für Textauszeichnungen %1 wurde neben dem Programm nicht gefunden; formatierte Texte werden als reiner Text angezeigt.</translation>
    </message>
    <message>
        <source>Markup layout child %1 could not be started; rich texts are shown as plain text.</source>
        <translation>Das Layoutprogramm für Textauszeichnungen %1 konnte nicht gestartet werden; formatierte Texte werden als reiner Text angezeigt.</translation>
    </message>
    <message>
        <source>Markup layout child did not answer within %1 s and was stopped; the text is shown as plain text.</source>
        <translation>Das Layoutprogramm für Textauszeichnungen hat nicht innerhalb von %1 s geantwortet und wurde beendet; der Text wird als reiner Text angezeigt.</translation>
    </message>
</context>
<context>
    <name>OutsideFile</name>
    <message>
        <source>it does not exist</source>
        <translation>die Datei existiert nicht</translation>
    </message>
    <message>
        <source>it is not a regular file</source>
        <translation>es ist keine reguläre Datei</translation>
    </message>
    <message>
        <source>it is reached through a link that is not followed</source>
        <translation>der Weg dorthin führt über eine Verknüpfung, der nicht gefolgt wird</translation>
    </message>
    <message>
        <source>it lies where another user can change it, and that user could not read it</source>
        <translation>die Datei liegt, wo ein anderer Benutzer etwas ändern kann, und dieser Benutzer dürfte sie nicht lesen</translation>
    </message>
    <message>
        <source>it cannot be read</source>
        <translation>die Datei kann nicht gelesen werden</translation>
    </message>
</context>
<context>
    <name>ProxyAuth</name>
    <message>
        <source>Proxy Authentication</source>
        <translation>Proxy-Authentifizierung</translation>
    </message>
    <message>
        <source>The proxy refused the user name and password. Please try again.</source>
        <translation>Der Proxy hat Benutzername und Passwort abgelehnt. Bitte versuchen Sie es erneut.</translation>
    </message>
    <message>
        <source>Proxy Host:</source>
        <translation>Proxy-Host:</translation>
    </message>
    <message>
        <source>User Name:</source>
        <translation>Benutzername:</translation>
    </message>
    <message>
        <source>Password:</source>
        <translation>Passwort:</translation>
    </message>
    <message>
        <source>OK</source>
        <translation>OK</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>Abbrechen</translation>
    </message>
    <message>
        <source>Proxy Authentication Required</source>
        <translation>Proxy-Authentifizierung erforderlich</translation>
    </message>
</context>
<context>
    <name>QObject</name>
    <message>
        <source>Authentication</source>
        <translation>Authentifizierung</translation>
    </message>
    <message>
        <source>Incorrect password. Please try again.</source>
        <translation>Falsches Passwort. Bitte versuchen Sie es erneut.</translation>
    </message>
</context>
</TS>
