/*
 * Supplies the translation texts built into the program: one string constant per language, and an
 * array that pairs each with its code and its name. A table row is a key, one tab and the text to
 * show, so "Logout" gives "Log out" and "JumpLink" gives "View". Keys are exact: ":" and ": " are
 * two rows that differ by a trailing space, so trimming rows would merge them. Markers such as {}
 * and %min% appear in key and text alike and have to survive an edit, whereas keys with {Quillmar}
 * have the name written out in their text.
 */
#include "host/core/state/translation_tables.h"

namespace quillmar::core::state {
namespace {

// Keys of the user interface and of the core's own answers, with their English text.
constexpr std::string_view kEnglish = R"TABLE(
2FA	2FA
2FA code	2FA code
2FA code must be 6 digits.	The 2FA code must be 6 digits.
:	:
: 	: 
Accept and Install	Accept and Install
Accessible devices	Accessible devices
Account	Account
Add ID	Add ID
Add Tag	Add Tag
Add to Favorites	Add to Favorites
Address book	Address book
Alias	Alias
Always connect via relay	Always connect via relay
API Server	API Server
About Quillmar	About Quillmar
Action	Action
Add	Add
Add to address book	Add to address book
Adjust Window	Adjust Window
Already exists	Already exists
Apply	Apply
Are you sure to close the connection?	Are you sure you want to close the connection?
Are you sure you want to delete the file of this directory?	Are you sure you want to delete the file of this directory?
Are you sure you want to delete this empty directory?	Are you sure you want to delete this empty directory?
Are you sure you want to restart	Are you sure you want to restart
Ask the remote user for authentication	Ask the remote user for authentication
Auto	Auto
Auto Login	Auto Login
Back	Back
Balanced	Balanced
Big tiles	Big tiles
Bitrate	Bitrate
Block user input	Block user input
Build Date	Build Date
Can not be empty	Cannot be empty
Cancel	Cancel
Change	Change
Change Color	Change Color
Change ID	Change ID
Change Password	Change Password
Change Path	Change Path
Change view	Change view
Chat	Chat
Choose this if the remote account is administrator	Choose this if the remote account is an administrator
Clear	Clear
Clipboard is empty	Clipboard is empty
Close	Close
Codec	Codec
Configure	Configure
Confirm Delete	Confirm Delete
Confirm before closing multiple tabs	Confirm before closing multiple tabs
Confirmation	Confirmation
Connect	Connect
Connect via relay	Connect via relay
Connected, waiting for image...	Connected, waiting for the image...
Connecting...	Connecting...
Connection Error	Connection Error
Connection failed	Connection failed
Connection reset by peer	Connection reset by peer
Continue with	Continue with
Control Actions	Control Actions
Copied	Copied
Copy	Copy
Copy to clipboard	Copy to clipboard
Create desktop icon	Create desktop icon
Create Folder	Create Folder
Create start menu shortcuts	Create start menu shortcuts
Custom	Custom
Custom Image Quality	Custom Image Quality
Days remaining	Days remaining
Default	Default
Delete	Delete
Directory	Directory
Disable clipboard	Disable clipboard
Disconnect all devices?	Disconnect all devices?
Discovered	Discovered
Display Settings	Display Settings
Do this for all conflicts	Do this for all conflicts
Do you want to enter again?	Do you want to enter again?
Edit Tag	Edit Tag
Elevation Error	Elevation Error
Email verification code must be 6 characters.	The email verification code must be 6 characters.
Empty	Empty
Empty Password	The password is empty
Empty Username	The username is empty
End call	End call
Enable file copy and paste	Enable file copy and paste
End-user license agreement	End-user license agreement
Enter Remote ID	Enter Remote ID
Enter your password	Enter your password
Exist in	Exists in
Exit Fullscreen	Exit Fullscreen
Export Server Config	Export server config
Export server configuration successfully	Server configuration exported
Failed to push to server	Failed to push to the server
Favorites	Favorites
Filter by intersection	Filter by intersection
Forget Password	Forget Password
FPS	FPS
Failed	Failed
Failed to change the ID	Failed to change the ID
Failed to elevate	Failed to elevate
Failed to reach the service	Failed to reach the service
Follow remote cursor	Follow remote cursor
Follow remote window focus	Follow remote window focus
Full Control	Full Control
Fullscreen	Fullscreen
Good image quality	Good image quality
Hide Toolbar	Hide Toolbar
Home	Home
HSV Color	HSV Color
ID already exists	The ID already exists
ID Server	ID Server
ID/Relay Server	ID/Relay Server
Image Quality	Image Quality
Import server config	Import server config
Insert Ctrl + Alt + Del	Insert Ctrl + Alt + Del
Insert Lock	Insert Lock
install-not-available-tip	Installing is not available on this platform. You can keep using the application without installing it.
Invalid folder name	Invalid folder name
Keyboard Settings	Keyboard Settings
Legacy address book	Legacy address book
List	List
Local Computer	Local Computer
Local keyboard type	Local keyboard type
Local Port	Local Port
Lock after session end	Lock after session end
Logout	Log out
Me	Me
Mobile Actions	Mobile Actions
Modified	Modified
Mute	Mute
My address book	My address book
Name	Name
Network	Network
Note	Note
Offline	Offline
Online	Online
or	or
OS Account	OS Account
OS Password	OS Password
Optimize reaction time	Optimize reaction time
Owner	Owner
Parent directory	Parent directory
Password missed	The password is missing
Personal	Personal
Pin Toolbar	Pin Toolbar
Please confirm if you want to share your desktop?	Please confirm that you want to share your desktop.
Please enter the folder name	Please enter the folder name
Plug out all	Plug out all
Port	Port
Primary Color	Primary Color
Privacy mode	Privacy mode
Privacy Statement	Privacy Statement
Read-only	Read-only
Read/Write	Read/Write
Receive	Receive
Recent sessions	Recent sessions
Refresh	Refresh
Refresh File	Refresh File
Relay Server	Relay Server
Remote Computer	Remote Computer
Remote ID	Remote ID
Remove	Remove
Remote Host	Remote Host
Remote Port	Remote Port
Remove from Favorites	Remove from Favorites
Resolution	Resolution
Restart remote device	Restart remote device
Reverse mouse wheel	Reverse mouse wheel
Run without install	Run without install
Scale adaptive	Scale adaptive
Scale original	Scale original
Search	Search
Search ID	Search ID
Select	Select
Select All	Select All
Select Monitor	Select Monitor
Select local keyboard type	Select local keyboard type
Selected	Selected
Send	Send
Send clipboard keystrokes	Send clipboard keystrokes
Set shared password	Set shared password
Show Hidden Files	Show Hidden Files
Show Toolbar	Show Toolbar
Show displays as individual windows	Show displays as individual windows
Show quality monitor	Show quality monitor
Show remote cursor	Show remote cursor
Size	Size
Skip	Skip
Slogan_tip	Made with care, so that every desktop is within reach.
Small tiles	Small tiles
Sort by	Sort by
Sort tags	Sort tags
Status	Status
Swap control-command key	Swap control-command key
Switch Sides	Switch Sides
Sync with recent sessions	Sync with recent sessions
Tags	Tags
TCP tunneling	TCP tunneling
Taking screenshot	Taking screenshot
This PC	This PC
This file exists, skip or overwrite this file?	This file exists, skip or overwrite this file?
This is irreversible!	This is irreversible!
Toggle Tags	Toggle Tags
Trackpad speed	Trackpad speed
Failed to set the PIN	Failed to set the PIN
Fingerprint	Fingerprint
Help	Help
ID	ID
ID does not exist	ID does not exist
IP Whitelisting	IP Whitelisting
Import server configuration successfully	Server configuration imported
Incoming Print Job	Incoming Print Job
Install {} Printer	Install {} Printer
Installation	Installation
Installation Path	Installation Path
Invalid IP	Invalid IP address:
Invalid server address	Invalid server address
Invalid server configuration	Invalid server configuration
JumpLink	View
Listening ...	Listening ...
Logging in...	Logging in...
Login	Login
Manage trusted devices	Manage trusted devices
Medium	Medium
More	More
Multiple Windows sessions found	Multiple Windows sessions found
No Displays	The remote computer has no displays.
No clipboard is available	No clipboard is available
No display is given	No display is given
No screenshot was taken	No screenshot was taken
No such display	No such display
Not available	Not available
New Connection	New Connection
New RDP	New RDP
OK	OK
One-time Password	One-time Password
Overwrite	Overwrite
PIN	PIN
Password	Password
Password Required	Password Required
Platform	Platform
Please select the session you want to connect to	Please select the session you want to connect to
Please wait for the remote side to accept your session request...	Please wait for the remote side to accept your session request...
Prompt	Prompt
Ready	Ready
Reconnect	Reconnect
Remember password	Remember password
Rename	Rename
Request Elevation	Request Elevation
Restarting remote device	Restarting remote device
Retry	Retry
Save as	Save as
Security Alert	Security Alert
Server	Server
Service is not running	Service is not running
Set PIN	Set PIN
Set Password	Set Password
Settings	Settings
Socks5/Http(s) Proxy	Socks5/Http(s) Proxy
Start service	Start service
Strong	Strong
Successful	Successful
System Sound	System Sound
Take screenshot	Take screenshot
Test	Test
Text chat	Text chat
The confirmation is not identical.	The confirmation is not identical.
The peer ID is empty	The peer ID is empty
The session exists already	The session exists already
Timeout	Timeout
Token	Token
Transfer file	Transfer file
Transmit the username and password of administrator	Send the username and password of an administrator
True color (4:4:4)	True color (4:4:4)
Trust this device	Trust this device
Unblock user input	Unblock user input
Unlock Network Settings	Unlock Network Settings
Unpin Toolbar	Unpin Toolbar
Unselect All	Unselect All
Unselect all tags	Unselect all tags
Untagged	Untagged
Use all my displays for the remote session	Use all my displays for the remote session
Username	Username
Username missed	The username is missing
Verification code	Verification code
Verify	Verify
Version	Version
View Mode	View Mode
View camera	View camera
Virtual display	Virtual display
Voice call	Voice call
Wait	Wait
Waiting	Waiting
Weak	Weak
Warning	Warning
Website	Website
WOL	Wake on LAN
Write a message	Write a message
Wrong PIN	Wrong PIN
Wrong Password	Wrong Password
Wrong user name or password	Wrong user name or password
Your Desktop	Your Desktop
Your new ID	Your new ID
Zoom cursor	Zoom cursor
ab_web_console_tip	More on the web console
About	About
Accept sessions via both	Accept sessions via password and click
Accept sessions via click	Accept sessions via click
Accept sessions via password	Accept sessions via password
Adaptive bitrate	Adaptive bitrate
agreement_tip	By starting the installation, you accept the license agreement.
all monitors	All monitors
Allow linux headless	Allow Linux headless
allow-only-conn-window-open-tip	Only allow connections while the main window is open
allowed characters	only a-z, A-Z, 0-9, - and _
Audio Input Device	Audio Input Device
auto-print-tip	Print automatically with the selected printer.
auto_disconnect_option_tip	Automatically close incoming sessions on user inactivity
Automatically record incoming sessions	Automatically record incoming sessions
Automatically record outgoing sessions	Automatically record outgoing sessions
cancel-2fa-confirm-tip	Are you sure you want to cancel 2FA?
cancel-bot-confirm-tip	Are you sure you want to cancel the Telegram bot?
Check for software update on startup	Check for software update on startup
Clear Wayland screen selection	Clear Wayland screen selection
Collapse toolbar	Collapse toolbar
Dark	Dark
Default Codec	Default Codec
Default Image Quality	Default Image Quality
Default Scroll Style	Default Scroll Style
Default trackpad speed	Default trackpad speed
Default View Style	Default View Style
clear_Wayland_screen_selection_tip	After clearing the screen selection, you can choose the screen to share again.
confirm_clear_Wayland_screen_selection_tip	Are you sure you want to clear the Wayland screen selection?
default_proxy_tip	The default protocol and port are Socks5 and 1080.
Deny LAN discovery	Deny LAN discovery
desk_tip	Your desktop can be accessed with this ID and password.
digit	digit
Disable	Disable
Dismiss	Dismiss
Display	Display
display_is_plugged_out_msg	The display in view was unplugged. Switching to another display.
dont-show-again-tip	Don't show this again
download-new-version-failed-tip	The download failed. You can try again, or download the new version from the release page.
eg: admin	e.g. admin
empty_address_book_tip	There are no peers in this address book.
empty_favorite_tip	No favourite peers yet? Find someone to connect with and add them to your favourites!
empty_lan_tip	No peers have been discovered yet.
empty_recent_tip	No recent sessions yet. Time to plan a new one!
Enable	Enable
Enable audio	Enable audio
Enable camera	Enable camera
Enable clipboard	Enable clipboard
Enable direct IP access	Enable direct IP access
Enable file transfer	Enable file transfer
Enable hardware codec	Enable hardware codec
Enable keyboard/mouse	Enable keyboard/mouse
Enable RDP session sharing	Enable RDP session sharing
Enable recording session	Enable recording session
Enable remote configuration modification	Enable remote configuration modification
Enable remote restart	Enable remote restart
Enable TCP tunneling	Enable TCP tunneling
Enable trusted devices	Enable trusted devices
enable-2fa-desc	Set up your authenticator now. You can use an authenticator app such as Authy, Microsoft or Google Authenticator on your phone or desktop. Scan the QR code with your app and enter the code that it shows to enable two-factor authentication.
enable-2fa-title	Enable two-factor authentication
enable-bot-desc	Create a bot with your messaging service, paste its token below, then send the bot a message that begins with "/" to activate it. Two-factor codes and connection notices then reach you there.
enable-bot-tip	With this on you receive 2FA codes from your bot. It can also notify you of connections.
enable-trusted-devices-tip	Skip 2FA verification on trusted devices
enter-2fa-title	Two-factor authentication
Error	Error
Follow System	Follow System
Full Access	Full Access
General	General
Hardware Codec	Hardware Codec
id_change_tip	Only a-z, A-Z, 0-9, - (dash) and _ (underscore) are allowed. The first letter must be a-z or A-Z. Length between 6 and 16.
id_input_tip	You can enter an ID, a direct IP, or a domain with a port (<domain>:<port>).
identical_file_tip	This file is identical to the peer's.
Incoming Print Jobs	Incoming Print Jobs
input_source_1_tip	Input source 1
input_source_2_tip	Input source 2
Install	Install
Install {Quillmar} Printer	Install Quillmar Printer
install_daemon_tip	To start at boot, you need to install the system service.
invalid_http	must start with http:// or https://
Language	Language
length %min% to %max%	%min% to %max% characters
length>=8	at least 8 characters
Light	Light
login_linux_tip	You need to log in to the remote Linux account to enable an X desktop session
logout_tip	Are you sure you want to log out?
lowercase	lowercase
messaging bot	Messaging bot
network_error_tip	Please check your network connection, then click retry.
new-version-of-{}-tip	There is a new version of {} available
no fingerprints	No fingerprints
no_audio_input_device_tip	No audio input device found.
no_need_privacy_mode_no_physical_displays_tip	No physical displays, no need to use privacy mode.
not supported on this platform	Not supported on this platform
not_close_tcp_tip	Don't close this window while you are using the tunnel
Numeric one-time password	Numeric one-time password
One-time password length	One-time password length
one-way-file-transfer-tip	One-way file transfer is enabled on the controlled side.
Open connection in new tab	Open connection in new tab
os_account_desk_tip	This account is used to log in to the remote operating system and enable the desktop session in headless mode
Other	Other
Other Default Options	Other Default Options
Outgoing Print Jobs	Outgoing Print Jobs
outgoing_only_desk_tip	This is a customized edition. You can connect to other devices, but other devices cannot connect to yours.
Permissions	Permissions
Plugin	Plugin
powered_by_me	Powered by Quillmar
preset_password_warning	This customized edition comes with a preset password. Anyone who knows this password could gain full control of your device. If you did not expect this, uninstall the software immediately.
print-incoming-job-confirm-tip	You received a print job from the remote side. Do you want to run it on your side?
Printer	Printer
printer-os-requirement-tip	The printer function needs a newer version of the operating system.
printer-requires-installed-{Quillmar}-client-tip	To use remote printing, Quillmar must be installed on this device.
printer-requires-installed-{}-client-tip	To use remote printing, {} must be installed on this device.
printer-{Quillmar}-not-installed-tip	The Quillmar printer is not installed.
printer-{Quillmar}-ready-tip	The Quillmar printer is installed and ready.
printer-{}-not-installed-tip	The {} printer is not installed on this device.
printer-{}-ready-tip	The {} printer is installed and ready to use.
pull_ab_failed_tip	Failed to refresh the address book
pull_group_failed_tip	Failed to refresh the group
push_ab_failed_tip	Failed to sync the address book to the server
Recording	Recording
relay_hint_tip	A direct connection may not be possible; you can try to connect via relay.
remember_account_tip	Remember this account
remote_restarting_tip	The remote device is restarting. Please close this message box and reconnect with the permanent password after a while.
Remove wallpaper during incoming sessions	Remove wallpaper during incoming sessions
request_elevation_tip	You can also request elevation if there is someone on the remote side.
resolution_custom_tip	Custom resolution
resolution_fit_local_tip	Fit local resolution
resolution_original_tip	Original resolution
save-settings-tip	Save settings
Screen Share	Screen Share
screenshot-action-tip	Please select how to continue with the screenshot.
screenshot-merged-screen-not-supported-tip	Merging screenshots of multiple displays is not supported yet. Please switch to a single display and try again.
ScrollAuto	Scroll automatically
Scrollbar	Scrollbar
Security	Security
Service	Service
Set permanent password	Set permanent password
setup_server_tip	For a faster connection, please set up your own server
share_warning_tip	The fields above are shared and visible to others.
show_monitors_tip	Show monitors in the toolbar
Start	Start
starts with a letter	starts with a letter
still_click_uac_tip	The remote user still needs to click OK on the UAC window of the running program.
Stop	Stop
swap-left-right-mouse	Swap left-right mouse button
synced_peer_readded_tip	The devices that were present in the recent sessions will be synchronized back to the address book.
texture_render_tip	Use texture rendering to make the pictures smoother. You could try disabling this option if you encounter rendering issues.
Theme	Theme
Timeout in minutes	Timeout in minutes
Uninstall	Uninstall
Unlock Security Settings	Unlock Security Settings
Unlock with PIN	Unlock with PIN
Update	Update
upgrade_account_server_tip	Please upgrade the account server to a newer version.
uppercase	uppercase
Use both passwords	Use both passwords
Use IP Whitelisting	Use IP Whitelisting
Use one-time password	Use one-time password
Use permanent password	Use permanent password
Use texture rendering	Use texture rendering
use-the-default-printer-tip	Use the default printer
use-the-selected-printer-tip	Use the selected printer
verification_tip	A verification code has been sent to the registered email address. Enter it to continue logging in.
verify_quillmar_password_tip	Verify the password
wait_accept_uac_tip	Please wait for the remote user to accept the UAC dialog.
Wayland	Wayland
whitelist_sep	Separated by commas, semicolons, spaces or new lines
whitelist_tip	Only whitelisted IPs can access me
wrong-2fa-code	The code could not be verified. Check that the code and the local time settings are correct.
Select peers	Select peers
)TABLE";

// Holds far fewer rows than the English table; each key here also occurs there, spelled the same,
// so a changed key has to be changed in both. As a raw string it processes no escapes: the
// separator must be a real tab, since \t would stay a backslash and a letter, and an editor that
// turns tabs into spaces breaks the rows. The text begins with the line break after the opening
// parenthesis, so its first line is empty. Lengths count bytes, not letters: in UTF-8 "Schließen"
// has 9 letters but 10 bytes.
constexpr std::string_view kGerman = R"TABLE(
Cancel	Abbrechen
Close	Schließen
Connect	Verbinden
Connecting...	Verbinde ...
Copied	Kopiert
Help	Hilfe
OK	OK
Password	Passwort
Prompt	Hinweis
Ready	Bereit
Reconnect	Erneut verbinden
Rename	Umbenennen
Settings	Einstellungen
Test	Testen
Username	Benutzername
Your Desktop	Ihr Desktop
not supported on this platform	Auf dieser Plattform nicht unterstützt
)TABLE";

// Each row gives the language code, the language's name in that language and its table. A new
// language needs its own constant above and a row here; the array takes its size from the rows, so
// no count has to be kept in step. The rows hold views of string literals, so nothing is copied,
// and being constexpr the array is ready before dynamic initialisation starts, which lets other
// static objects use it.
constexpr TranslationSource kTables[] = {
    {"en", "English", kEnglish},
    {"de", "Deutsch", kGerman},
};

}  // namespace

// The array converts to a span that carries its length, at present two entries, English first and
// then German. Array and literals have static storage, so the span and the views in it stay valid
// for the whole run and callers need not copy them. The data is constant, so threads can read it
// at the same time without a lock. The tables are handed out as unparsed text: splitting rows at
// the tab and skipping the empty first line is up to the caller.
std::span<const TranslationSource> builtInTables() { return kTables; }

}  // namespace quillmar::core::state
