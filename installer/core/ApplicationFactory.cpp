#include "installer/core/ApplicationFactory.h"

#include "installer/core/Configuration.h"
#include "installer/core/QtArguments.h"
#include "platform/app/SecretArguments.h"
#include "platform/core/TerminalText.h"
#include "platform/files/Language.h"
#include "platform/files/OutsideFile.h"
#include "platform/services/RunAsRoot.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cstdio>
#include <memory>
#include <string>

namespace quorvane
{

namespace
{
// The largest style sheet a collection may name.
constexpr size_t kMaxStyleSheetBytes = size_t(1) << 20;
// Far above any catalogue of the program's texts.
constexpr size_t kMaxTranslationBytes = size_t(16) << 20;

// The collection's translation of the program's texts in folder, found as
// QTranslator finds "Quorvane" (Quorvane.qm, else Quorvane) and read
// through the one opener; empty when there is none.
QByteArray ReadCollectionTranslation(const QString& folder)
{
    for (const char* name : {"/Quorvane.qm", "/Quorvane"})
    {
        std::string bytes;
        bool cut = false;
        if (ReadOutsideFile(QFile::encodeName(folder + QLatin1String(name)).toStdString(),
                            kMaxTranslationBytes, bytes, &cut) == OutsideFileError::None &&
            !cut)
            return QByteArray(bytes.data(), static_cast<qsizetype>(bytes.size()));
    }
    return QByteArray();
}
} // namespace

const wchar_t CApplicationFactory::kPasswordFileOption[] = L"passwordfile";

const QString CApplicationFactory::DEFAULT_STYLE_SHEET = QStringLiteral(
    "#labelGalleryName {font: bold 12pt}#labelCategories {font: bold 10pt}#labelUpdates {font: bold "
    "10pt}#labelActions {font: bold 10pt}QTreeWidget {font-size: 10pt}QListWidget {font-size: 10pt}");

CApplicationFactory::CApplicationFactory(bool dryRun)
    : m_styleSheet(DEFAULT_STYLE_SHEET), m_aliasesParam(&m_context.m_aliases),
      m_freeArgumentsParam(&m_context.m_freeArguments), m_localeParam(&m_context.m_locale),
      m_proxyParam(&m_context.m_proxy), m_usernameParam(&m_context.m_username),
      m_passwordParam(&m_context.m_password),
      m_uninstallParam(&m_chosenAction, &m_actionTaken, &m_interactive),
      m_uninstallAllParam(&m_chosenAction, &m_actionTaken, &m_interactive),
      m_installAllParam(&m_chosenAction, &m_actionTaken, &m_interactive),
      m_installSomeParam(&m_chosenAction, &m_actionTaken, &m_interactive),
      m_registerParam(&m_chosenAction, &m_actionTaken, &m_interactive),
      m_downloadAllParam(&m_chosenAction, &m_actionTaken, &m_interactive),
      m_downloadSomeParam(&m_chosenAction, &m_actionTaken, &m_interactive),
      m_dowloadAllParam(&m_chosenAction, &m_actionTaken, &m_interactive),
      m_dowloadSomeParam(&m_chosenAction, &m_actionTaken, &m_interactive),
      m_justUpdatedParam(&m_chosenAction, &m_actionTaken, &m_interactive),
      m_helpParam(&m_chosenAction, &m_actionTaken, &m_interactive),
      m_errorParam(&m_chosenAction, &m_errorRecorded, &m_interactive, &m_context.m_errors),
      m_sourceParam(&m_context.m_source), m_destinationParam(&m_context.m_destination),
      m_waitForCDParam(&m_chosenAction, &m_actionTaken, &m_interactive),
      m_configurationParam(&m_configurationTaken), m_guidParam(&m_configurationTaken),
      m_remoteParam(&m_context.m_remote), m_allowDownloadParam(&m_context.m_allowDownload),
      m_verboseParam(&m_context.m_verbose), m_authorizedParam(&m_context.m_authorized),
      m_overrideProxyParam(&m_context.m_overrideProxy), m_passwordFileParam(&m_passwordFileTaken),
      m_dryRun(dryRun)
{
    m_configuration = std::make_shared<CConfiguration>();
    m_configuration->LoadedCallback = [this](const CConfiguration* configuration)
    { OnConfigurationLoaded(configuration); };
    m_chosenAction = Bind(&CWorkFlow::Normal);

    auto action = [this](CActionParameter& param, const wchar_t* name,
                         int (CWorkFlow::*member)(const CCmdLineContext&, std::shared_ptr<CConfiguration>),
                         bool interactive)
    {
        param.SetAction(Bind(member), interactive);
        m_parser.AddSwitchParam(name, &param);
    };
    m_parser.AddValueParam(L"locale", &m_localeParam);
    m_parser.AddValueParam(L"proxy", &m_proxyParam);
    m_parser.AddValueParam(L"username", &m_usernameParam);
    m_parser.AddValueParam(L"password", &m_passwordParam);
    m_parser.AddValueParam(L"source", &m_sourceParam);
    m_parser.AddValueParam(L"destination", &m_destinationParam);
    action(m_waitForCDParam, L"waitforcd", &CWorkFlow::WaitForCD, true);
    m_guidParam.SetCallback([this](const CAtlString& id) { return LoadConfigurationGuid(id); });
    m_parser.AddValueParam(L"guid", &m_guidParam);
    m_configurationParam.SetCallback([this](const CAtlString& path) { return LoadConfigurationPath(path); });
    m_parser.AddValueParam(L"configuration", &m_configurationParam);
    m_parser.AddValueParam(L"c", &m_aliasesParam);
    m_parser.AddSwitchParam(L"remote", &m_remoteParam);
    m_parser.AddSwitchParam(L"allowdownload", &m_allowDownloadParam);
    m_parser.AddSwitchParam(L"verbose", &m_verboseParam);
    m_parser.AddSwitchParam(L"authorized", &m_authorizedParam);
    m_parser.AddSwitchParam(L"overrideproxy", &m_overrideProxyParam);
    m_passwordFileParam.SetCallback([this](const CAtlString& path) { return TakePasswordFile(path); });
    m_parser.AddValueParam(kPasswordFileOption, &m_passwordFileParam);
    action(m_uninstallParam, L"uninstall", &CWorkFlow::Uninstall, false);
    action(m_uninstallAllParam, L"uninstallall", &CWorkFlow::UninstallAll, true);
    action(m_installAllParam, L"installall", &CWorkFlow::InstallAll, false);
    action(m_installSomeParam, L"installsome", &CWorkFlow::InstallSome, false);
    action(m_registerParam, L"register", &CWorkFlow::Register, false);
    action(m_downloadAllParam, L"downloadall", &CWorkFlow::DownloadAll, false);
    action(m_downloadSomeParam, L"downloadsome", &CWorkFlow::DownloadSome, false);
    // The usage text spells these two without the first "n": typed as
    // printed, they are the same actions.
    action(m_dowloadAllParam, L"dowloadall", &CWorkFlow::DownloadAll, false);
    action(m_dowloadSomeParam, L"dowloadsome", &CWorkFlow::DownloadSome, false);
    m_justUpdatedParam.SetAction(
        [this](const CCmdLineContext& context, std::shared_ptr<CConfiguration> configuration)
        { return JustUpdated(context, configuration); },
        true);
    m_parser.AddSwitchParam(L"justupdated", &m_justUpdatedParam);
    action(m_helpParam, L"help", &CWorkFlow::Usage, false);
    m_parser.AddSwitchParam(L"?", &m_helpParam);
    m_parser.AddSwitchParam(L"h", &m_helpParam);

    m_errorParam.SetAction(Bind(&CWorkFlow::Usage), false);
    m_errorParam.SetExclusive(false);
    m_parser.SetErrorParam(&m_errorParam);
    m_parser.SetDefaultParam(&m_freeArgumentsParam);
}

CApplicationFactory::~CApplicationFactory()
{
    if (QCoreApplication::instance())
        QCoreApplication::removeTranslator(&m_translator);
    m_configuration->LoadedCallback = nullptr;
    m_parser.Clear();
}

int CApplicationFactory::BoundAction::operator()(const CCmdLineContext&,
                                                 std::shared_ptr<CConfiguration>) const
{
    // Bound to the action object, the context and the one configuration:
    // the arguments of the call are not used.
    return (factory->m_workFlow.*member)(factory->m_context, factory->m_configuration);
}

CmdLineAction CApplicationFactory::Bind(WorkFlowAction action)
{
    return BoundAction{this, action};
}

bool CApplicationFactory::ParseCommandLine(int argc, char** argv)
{
    if (argc > 0 && argv[0])
        m_context.m_applicationPath =
            CAtlString(QFileInfo(QString::fromLocal8Bit(argv[0])).canonicalFilePath());
    QStringList arguments;
    for (int i = 1; i < argc; ++i)
        arguments << QString::fromUtf8(argv[i]);
    m_context.SetArguments(arguments);
    return m_parser.Parse(argc, argv);
}

void CApplicationFactory::SetApplicationPath(const QString& path)
{
    m_context.m_applicationPath = CAtlString(path);
}

bool CApplicationFactory::NeedsAuthorization() const
{
    return m_interactive && !m_context.m_authorized;
}

int CApplicationFactory::Run()
{
    return m_chosenAction(m_context, m_configuration);
}

bool CApplicationFactory::LoadConfigurationPath(const CAtlString& path)
{
    const QFileInfo info{static_cast<QString>(path)};
    m_context.m_configurationPath = CAtlString(info.absoluteFilePath());
    if (m_dryRun)
        return true;
    if (info.isFile())
        return OpenConfigurationCollection(*m_configuration, CVeltraFilePath(m_context.m_configurationPath));
    if (info.isDir())
        return m_configuration->Load(CVeltraDirectoryPath(m_context.m_configurationPath));
    m_configuration->Problem = m_context.m_configurationPath + L": missing";
    return false;
}

bool CApplicationFactory::LoadConfigurationGuid(const CAtlString& id)
{
    if (m_dryRun)
        return true;
    return LoadConfigurationByGuid(*m_configuration, id);
}

void CApplicationFactory::OnConfigurationLoaded(const CConfiguration* configuration)
{
    if (!configuration)
        return;
    if (!configuration->SourceFolder.IsEmpty())
    {
        const QString language = GetUILanguage(true);
        if (IsSafeLanguageCode(language))
        {
            const QString folder =
                QString(configuration->SourceFolder.GetString()) + QStringLiteral("/Languages/") + language;
            // Loading the installed translator announces a language change
            // (Qt posts it as it empties the translator), whether or not a
            // file is found, and every window that takes it puts back its
            // button boxes' standard texts, the licence's "Accept" and
            // "Decline" among them. A collection without a translation of
            // its own, opened while none is loaded, changes no text: the
            // translator is left as it is then.
            const QByteArray texts = ReadCollectionTranslation(folder);
            QTranslator found;
            if ((!texts.isEmpty() && found.load(reinterpret_cast<const uchar*>(texts.constData()),
                                                static_cast<int>(texts.size()))) ||
                !m_translator.isEmpty())
            {
                // Emptied before the bytes it reads are replaced.
                (void)m_translator.load(reinterpret_cast<const uchar*>(""), 0);
                m_translationBytes = texts;
                if (!m_translationBytes.isEmpty())
                    (void)m_translator.load(reinterpret_cast<const uchar*>(m_translationBytes.constData()),
                                            static_cast<int>(m_translationBytes.size()));
            }
        }
    }
    const CAtlString styleSheet = configuration->Application->StyleSheet;
    if (styleSheet.IsEmpty())
        return;
    const CVeltraFilePath file = configuration->GetFilePath(styleSheet);
    // A file from the collection: through the opener, bounded; a FIFO or
    // device there is named on standard error, never waited on.
    std::string text;
    std::string why;
    bool cut = false;
    const OutsideFileError error =
        ReadOutsideFile(file.GetStringA().GetString(), kMaxStyleSheetBytes, text, &cut, &why);
    if (error == OutsideFileError::Missing)
        return;
    if (error != OutsideFileError::None || cut)
    {
        // The opener's reason names the file with its controls escaped;
        // so does this line, whatever the folder's name holds.
        WriteTerminalLine(
            TerminalStream::Error,
            CTerminalLine("The style sheet is not used: ")
                << (cut ? std::string(file.GetStringA().GetString()) + " is larger than 1 MiB" : why));
        return;
    }
    m_styleSheet = DEFAULT_STYLE_SHEET + QString::fromUtf8(text.data(), qsizetype(text.size()));
    ApplyStyleSheet();
}

void CApplicationFactory::InstallTranslator(QCoreApplication* application)
{
    if (application)
        QCoreApplication::installTranslator(&m_translator);
}

void CApplicationFactory::ApplyStyleSheet()
{
    if (m_styleSheetSink)
        m_styleSheetSink(m_styleSheet);
}

CAtlString CApplicationFactory::GetApplicationPath() const
{
    return m_context.m_applicationPath;
}

QStringList CApplicationFactory::GetAuthorizedArguments() const
{
    QStringList arguments = WithoutSecretOptions(m_context.GetArguments());
    arguments << QStringLiteral("-authorized");
    return arguments;
}

int CApplicationFactory::RunAuthorized()
{
    // The proxy password reaches the relaunched run through a private file:
    // an elevation tool's command line is readable by every user and logged
    // by "sudo".
    QStringList arguments = GetAuthorizedArguments();
    std::unique_ptr<CSecretHandOver> handOver;
    if (!m_context.m_password.IsEmpty())
    {
        handOver = std::make_unique<CSecretHandOver>(QString(m_context.m_password));
        if (!handOver->Path().isEmpty())
            arguments << QLatin1Char('-') + QString::fromWCharArray(kPasswordFileOption) << handOver->Path();
    }
    // What the rights are for, said with the password question.
    return RunAsRoot(QString(GetApplicationPath()), arguments,
                     QCoreApplication::translate("CApplicationFactory",
                                                 "Quorvane needs administrator rights to install, update and "
                                                 "remove galleries for every user of this computer."));
}

bool CApplicationFactory::TakePasswordFile(const CAtlString& path)
{
    // The front-end's first look at the command line leaves the file for
    // the real parse.
    if (m_dryRun)
        return true;
    QString password;
    if (!TakeHandedOverSecret(QString(path), password))
        return false;
    m_context.m_password = CAtlString(password);
    password.fill(QLatin1Char(' '));
    return true;
}

int CApplicationFactory::JustUpdated(const CCmdLineContext&, std::shared_ptr<CConfiguration>)
{
    // Back after a self-update: the command line of the run that started
    // the update is parsed on top of this one, and the wizard runs.
    m_chosenAction = Bind(&CWorkFlow::Normal);
    QStringList restored;
    if (CWorkFlow::LoadRestartArguments(restored))
    {
        m_context.SetArguments(restored);
        std::vector<CAtlString> arguments{m_context.m_applicationPath};
        for (const QString& argument : restored)
            arguments.push_back(CAtlString(argument));
        m_parser.Parse(arguments);
    }
    return Run();
}

CApplicationFactory::RunKind CApplicationFactory::ClassifyCommandLine(int argc, char** argv)
{
    std::vector<char*> arguments = StripQtGuiOptions(argc, argv);
    CApplicationFactory probe(true);
    probe.ParseCommandLine(static_cast<int>(arguments.size()) - 1, arguments.data());
    if (probe.m_interactive)
        return RunKind::Interactive;
    // The loads behind "guid" and "configuration" never change the chosen
    // action, so the real parse chooses the same one.
    const BoundAction* chosen = probe.m_chosenAction.target<BoundAction>();
    return chosen && chosen->member == &CWorkFlow::Usage ? RunKind::Usage : RunKind::ConsoleAction;
}

bool CApplicationFactory::IsInteractiveCommandLine(int argc, char** argv)
{
    return ClassifyCommandLine(argc, argv) == RunKind::Interactive;
}

} // namespace quorvane
