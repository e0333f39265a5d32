<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en" sourcelanguage="ko">
<context>
    <name>ClipSync</name>
    <message>
        <source>동기화를 시작하지 못했습니다: 이 컴퓨터의 이름을 데이터 폴더에 쓸 수 없습니다.</source>
        <translation>Sync did not start: this computer&apos;s id cannot be written to the data folder.</translation>
    </message>
    <message>
        <source>동기화 폴더의 파일을 건너뛰었습니다: %1</source>
        <translation>A file of the sync folder was skipped: %1</translation>
    </message>
    <message>
        <source>이 컴퓨터에서 이미 쓰는 단축키는 가져오지 않았습니다: %1</source>
        <translation>Shortcuts already used on this computer stayed here; the arriving clips came without them: %1</translation>
    </message>
</context>
<context>
    <name>ClipToolTip</name>
    <message>
        <source>%1 에서 온 클립</source>
        <translation>From %1</translation>
    </message>
</context>
<context>
    <name>About</name>
    <message>
        <source>대하여...</source>
        <translation>About...</translation>
    </message>
    <message>
        <source>만든이 : %1 (%2)</source>
        <translation>Author : %1 (%2)</translation>
    </message>
    <message>
        <source>홈페이지 : %1</source>
        <translation>Home page : %1</translation>
    </message>
    <message>
        <source>Special TankYou : %1</source>
        <translation>Special thanks : %1</translation>
    </message>
</context>
<context>
    <name>DataFolderSize</name>
    <message>
        <source>데이터 폴더 : %1</source>
        <translation>Data folder : %1</translation>
    </message>
</context>
<context>
    <name>HistoryRecorder</name>
    <message>
        <source>클립보드를 비운 프로그램 대신 마지막 클립을 다시 올렸습니다.</source>
        <translation>The clipboard lost its program: the last clip is on the clipboard again.</translation>
    </message>
</context>
<context>
    <name>LogModel</name>
    <message>
        <source>종류</source>
        <translation>Kind</translation>
    </message>
    <message>
        <source>내용</source>
        <translation>Message</translation>
    </message>
    <message>
        <source>에러코드</source>
        <translation>Error code</translation>
    </message>
    <message>
        <source>시간</source>
        <translation>Time</translation>
    </message>
</context>
<context>
    <name>LogRules</name>
    <message>
        <source>확인</source>
        <translation>Confirm</translation>
    </message>
    <message>
        <source>오류</source>
        <translation>Error</translation>
    </message>
    <message>
        <source>경고</source>
        <translation>Warning</translation>
    </message>
    <message>
        <source>정보</source>
        <translation>Information</translation>
    </message>
</context>
<context>
    <name>MainNotices</name>
    <message>
        <source>복사한 내용을 저장하지 못했습니다 (디스크가 가득 찼거나 데이터 폴더에 쓸 수 없습니다). 목록은 그대로입니다.</source>
        <translation>What was copied could not be stored (the disk is full or the data folder cannot be written). The list is as it was.</translation>
    </message>
    <message>
        <source>복사하기</source>
        <translation>Copy</translation>
    </message>
    <message>
        <source>잘라내기</source>
        <translation>Cut</translation>
    </message>
    <message>
        <source>붙여넣기</source>
        <translation>Paste</translation>
    </message>
    <message>
        <source>번호 %1 %2</source>
        <translation>number %1 %2</translation>
    </message>
    <message>
        <source>다른 프로그램이 이미 사용 중이라 단축키를 등록하지 못했습니다.</source>
        <translation>These shortcuts could not be registered: another program already uses them.</translation>
    </message>
    <message>
        <source>잘라내기 대기 중: 새 클립</source>
        <translation>Waiting to cut: new clip</translation>
    </message>
    <message>
        <source>복사하기 대기 중: 새 클립</source>
        <translation>Waiting to copy: new clip</translation>
    </message>
    <message>
        <source>잘라내기 대기 중: 번호 %1</source>
        <translation>Waiting to cut: number %1</translation>
    </message>
    <message>
        <source>복사하기 대기 중: 번호 %1</source>
        <translation>Waiting to copy: number %1</translation>
    </message>
</context>
<context>
    <name>Pavlon</name>
    <message>
        <source>Pavlon이 이미 실행 중입니다</source>
        <translation>Pavlon is already running</translation>
    </message>
</context>
<context>
    <name>ProgramKeys</name>
    <message>
        <source>config.ini [Keys] 의 줄을 사용할 수 없어 무시하였습니다 : %1=%2</source>
        <translation>A line of config.ini [Keys] cannot be used and was ignored : %1=%2</translation>
    </message>
</context>
<context>
    <name>RealPlatform</name>
    <message>
        <source>이 Wayland 세션에서는 클립보드 기록과 단축키에 필요한 기능이 없습니다: %1. GNOME은 확장 없이 이 기능을 제공하지 않습니다.</source>
        <translation>This Wayland session lacks what clipboard history and shortcuts need: %1. GNOME does not offer it without an extension.</translation>
    </message>
    <message>
        <source>이 Wayland 세션에서는 클립보드 기록과 단축키에 필요한 기능이 없습니다: %1.</source>
        <translation>This Wayland session lacks what clipboard history and shortcuts need: %1.</translation>
    </message>
</context>
<context>
    <name>TPavlonService</name>
    <message>
        <source>세션 D-Bus에 연결할 수 없어 명령줄 제어를 쓸 수 없습니다: %1</source>
        <translation>The session D-Bus cannot be reached, so command-line control is not available: %1</translation>
    </message>
    <message>
        <source>D-Bus 개체 /Pavlon 을(를) 등록하지 못했습니다.</source>
        <translation>The D-Bus object /Pavlon could not be registered.</translation>
    </message>
    <message>
        <source>D-Bus 이름 org.example.Pavlon 을(를) 얻지 못했습니다: %1</source>
        <translation>The D-Bus name org.example.Pavlon could not be taken: %1</translation>
    </message>
</context>
<context>
    <name>TfmeMainVST</name>
    <message>
        <source>찾기 (Ctrl+F)</source>
        <translation>Find (Ctrl+F)</translation>
    </message>
</context>
<context>
    <name>uVSTEditor</name>
    <message>
        <source>핫키 등록 중 에러가 발생하였습니다.</source>
        <translation>An error occurred while registering the hotkey.</translation>
    </message>
    <message>
        <source>핫키 등록을 정상적으로 등록하였습니다.</source>
        <translation>Hotkey registered successfully.</translation>
    </message>
</context>
<context>
    <name>ufmeMainVST</name>
    <message>
        <source>확인</source>
        <translation>Confirm</translation>
    </message>
    <message>
        <source>선택한 클립 %1개를 삭제하시겠습니까? (Ctrl+Z로 되돌릴 수 있습니다)</source>
        <translation>Delete the %1 selected clips? (Ctrl+Z brings them back)</translation>
    </message>
    <message>
        <source>그림 클립은 텍스트로 붙여넣을 수 없습니다.</source>
        <translation>A picture clip cannot be pasted as text.</translation>
    </message>
    <message>
        <source>노드 삭제 중 에러가 발생하였습니다.</source>
        <translation>An error occurred while deleting the clip.</translation>
    </message>
    <message>
        <source>노드 삭제를 정상적으로 실행하였습니다.</source>
        <translation>Clip deleted successfully.</translation>
    </message>
    <message>
        <source>선택된 노드 삭제 중 에러가 발생하였습니다.</source>
        <translation>An error occurred while deleting the selected clips.</translation>
    </message>
    <message>
        <source>선택된 노드 삭제를 정상적으로 실행하였습니다.</source>
        <translation>Selected clips deleted successfully.</translation>
    </message>
    <message>
        <source>불러오기 중 에러가 발생하였습니다.</source>
        <translation>An error occurred while loading the clips.</translation>
    </message>
    <message>
        <source>불러오기를 정상적으로 실행하였습니다.</source>
        <translation>Clips loaded successfully.</translation>
    </message>
    <message>
        <source>목록에 없는 파일 %1개를 지웠습니다.</source>
        <translation>Deleted %1 files that were not in the list.</translation>
    </message>
    <message>
        <source>전체 클립보드 수 : %1</source>
        <translation>Total Count : %1</translation>
    </message>
    <message>
        <source>클립보드 복원 중 에러가 발생하였습니다.</source>
        <translation>An error occurred while restoring the clipboard.</translation>
    </message>
    <message>
        <source>핫키 확인 중 예외가 발생하였습니다.</source>
        <translation>An exception occurred while checking the hotkey.</translation>
    </message>
    <message>
        <source>이미 번호 %1에서 등록된 핫키 입니다.</source>
        <translation>This hotkey is already registered in number %1.</translation>
    </message>
</context>
<context>
    <name>ufrmLog</name>
    <message>
        <source>로그</source>
        <translation>Log</translation>
    </message>
</context>
<context>
    <name>ufrmMain</name>
    <message>
        <source>텍스트로 붙여넣기</source>
        <translation>Paste as text</translation>
    </message>
    <message>
        <source>삭제 취소</source>
        <translation>Undo delete</translation>
    </message>
    <message>
        <source>초기화 중 에러가 발생하였습니다.</source>
        <translation>An error occurred during initialization.</translation>
    </message>
    <message>
        <source>초기화를 정상적으로 실행하였습니다.</source>
        <translation>Initialization completed successfully.</translation>
    </message>
    <message>
        <source>소멸화를 정상적으로 실행하였습니다.</source>
        <translation>Shutdown completed successfully.</translation>
    </message>
    <message>
        <source>소멸화 중 에러가 발생하였습니다.</source>
        <translation>An error occurred during shutdown.</translation>
    </message>
    <message>
        <source>파일(&amp;F)</source>
        <translation>&amp;File</translation>
    </message>
    <message>
        <source>종료(&amp;X)</source>
        <translation>E&amp;xit</translation>
    </message>
    <message>
        <source>설정(&amp;O)</source>
        <translation>&amp;Option</translation>
    </message>
    <message>
        <source>환경설정(&amp;P)...</source>
        <translation>&amp;Preferences...</translation>
    </message>
    <message>
        <source>도움말(&amp;H)</source>
        <translation>&amp;Help</translation>
    </message>
    <message>
        <source>대하여(&amp;A)...</source>
        <translation>&amp;About...</translation>
    </message>
    <message>
        <source>보이기</source>
        <translation>Show</translation>
    </message>
    <message>
        <source>종료</source>
        <translation>Exit</translation>
    </message>
    <message>
        <source>번호</source>
        <translation>Number</translation>
    </message>
    <message>
        <source>내용</source>
        <translation>Content</translation>
    </message>
    <message>
        <source>복사하기</source>
        <translation>Copy</translation>
    </message>
    <message>
        <source>잘라내기</source>
        <translation>Cut</translation>
    </message>
    <message>
        <source>붙여넣기</source>
        <translation>Paste</translation>
    </message>
    <message>
        <source>적용</source>
        <translation>Accept</translation>
    </message>
    <message>
        <source>삭제</source>
        <translation>Delete</translation>
    </message>
    <message>
        <source>전체 선택</source>
        <translation>Select All</translation>
    </message>
    <message>
        <source>지역화 중 에러가 발생하였습니다.</source>
        <translation>An error occurred while setting the captions.</translation>
    </message>
    <message>
        <source>지역화를 정상적으로 실행하였습니다.</source>
        <translation>Captions set successfully.</translation>
    </message>
    <message>
        <source>클립보드 복원 중 에러가 발생하였습니다.</source>
        <translation>An error occurred while restoring the clipboard.</translation>
    </message>
    <message>
        <source>비밀로 표시된 클립보드는 저장하지 않았습니다.</source>
        <translation>A clipboard marked as secret was not saved.</translation>
    </message>
    <message>
        <source>클립보드 추가 중 에러가 발생하였습니다.</source>
        <translation>An error occurred while adding the clipboard.</translation>
    </message>
    <message>
        <source>클립보드 추가를 정상적으로 실행하였습니다.</source>
        <translation>Clipboard added successfully.</translation>
    </message>
    <message>
        <source>Bitmap 이미지 복사</source>
        <translation>Bitmap image copied</translation>
    </message>
    <message>
        <source>복사 대기 취소</source>
        <translation>Cancel the waiting copy</translation>
    </message>
    <message>
        <source>복사 대기를 취소하였습니다.</source>
        <translation>The waiting copy was cancelled.</translation>
    </message>
    <message>
        <source>기록 일시 중지</source>
        <translation>Pause history</translation>
    </message>
    <message>
        <source>기록 다시 시작</source>
        <translation>Resume history</translation>
    </message>
    <message>
        <source>기록을 일시 중지하였습니다.</source>
        <translation>History paused.</translation>
    </message>
    <message>
        <source>기록을 다시 시작하였습니다.</source>
        <translation>History resumed.</translation>
    </message>
    <message>
        <source>복사할 내용이 없어 복사 대기를 끝냈습니다.</source>
        <translation>Nothing was copied in time: the waiting copy ended.</translation>
    </message>
    <message>
        <source>다른 프로그램의 복사가 있어 복사 대기를 끝냈습니다.</source>
        <translation>Another program copied: the waiting copy ended.</translation>
    </message>
    <message>
        <source>클립보드의 프로그램이 끝나 복사 대기를 끝냈습니다.</source>
        <translation>The clipboard's program went away: the waiting copy ended.</translation>
    </message>
    <message>
        <source>기록하지 않는 프로그램의 클립보드는 읽지 않았습니다.</source>
        <translation>The clipboard of a program that is never recorded was not read.</translation>
    </message>
</context>
<context>
    <name>ufrmpreferences</name>
    <message>
        <source>설정을 저장하지 못했습니다. 저장된 설정은 그대로입니다: %1</source>
        <translation>The settings could not be saved; the stored settings are unchanged: %1</translation>
    </message>
    <message>
        <source>Prefrences</source>
        <translation>Preferences</translation>
    </message>
    <message>
        <source>단축키 설정</source>
        <translation>Shortcuts</translation>
    </message>
    <message>
        <source>복사하기</source>
        <translation>Copy</translation>
    </message>
    <message>
        <source>잘라내기</source>
        <translation>Cut</translation>
    </message>
    <message>
        <source>붙여넣기</source>
        <translation>Show window</translation>
    </message>
    <message>
        <source>기본값</source>
        <translation>Default</translation>
    </message>
    <message>
        <source>저장</source>
        <translation>Save</translation>
    </message>
    <message>
        <source>취소</source>
        <translation>Cancel</translation>
    </message>
    <message>
        <source>트레이 설정</source>
        <translation>Tray</translation>
    </message>
    <message>
        <source>트레이 풍선 보이기</source>
        <translation>Show tray balloons</translation>
    </message>
    <message>
        <source>자동실행</source>
        <translation>Start automatically</translation>
    </message>
    <message>
        <source>윈도우 실행시 자동 실행</source>
        <translation>Start at logon</translation>
    </message>
    <message>
        <source>언어 지역화 중 에러가 발생하였습니다.</source>
        <translation>An error occurred while setting the dialog&apos;s captions.</translation>
    </message>
    <message>
        <source>언어 지역화를 정상적으로 실행하였습니다.</source>
        <translation>Dialog captions set successfully.</translation>
    </message>
    <message>
        <source>중복되는 키 값이 있습니다. 변경해 주시기 바랍니다.</source>
        <translation>Two shortcuts are the same. Please change one of them.</translation>
    </message>
    <message>
        <source>기록</source>
        <translation>History</translation>
    </message>
    <message>
        <source>모든 복사를 기록</source>
        <translation>Keep every copy</translation>
    </message>
    <message>
        <source>최대 개수</source>
        <translation>Limit</translation>
    </message>
    <message>
        <source>기록하지 않을 프로그램</source>
        <translation>Programs never recorded</translation>
    </message>
    <message>
        <source>동기화 폴더</source>
        <translation>Sync folder</translation>
    </message>
    <message>
        <source>찾아보기</source>
        <translation>Browse...</translation>
    </message>
    <message>
        <source>비어 있으면 동기화하지 않습니다</source>
        <translation>Empty: no sync</translation>
    </message>
</context>
<context>
    <name>umgrClipboard</name>
    <message>
        <source>클립보드가 %1 MB보다 커서 저장하지 않았습니다. (config.ini MaxClipMB)</source>
        <translation>The clipboard holds more than %1 MB and was not saved. (config.ini MaxClipMB)</translation>
    </message>
    <message>
        <source>원본을 바꾸는 형식이라 읽지 않았습니다 : %1</source>
        <translation>Not read, because reading this format changes the source : %1</translation>
    </message>
    <message>
        <source>읽을 수 있는 형식이 없는 클립보드는 저장하지 않았습니다.</source>
        <translation>A clipboard without a readable format was not saved.</translation>
    </message>
</context>
<context>
    <name>umgrGlobalHotKey</name>
    <message>
        <source>노드 인덱스 : %1 클립보드 타입 : %2 핫키 : %3</source>
        <translation>Node index : %1 Clipboard type : %2 Hotkey : %3</translation>
    </message>
    <message>
        <source>%1 등록 중 에러가 발생하였습니다.</source>
        <translation>%1: an error occurred during registration.</translation>
    </message>
    <message>
        <source>%1 등록을 정상적으로 등록하였습니다.</source>
        <translation>%1: registered successfully.</translation>
    </message>
    <message>
        <source>핫키 인덱스 : %1 해제를 정상적으로 해제하였습니다.</source>
        <translation>Hotkey index : %1: unregistered successfully.</translation>
    </message>
    <message>
        <source>핫키 인덱스 : %1 해제 중 에러가 발생하였습니다.</source>
        <translation>Hotkey index : %1: an error occurred while unregistering.</translation>
    </message>
    <message>
        <source>핫키 추출을 정상적으로 해제하였습니다.</source>
        <translation>Hotkey decoded successfully.</translation>
    </message>
    <message>
        <source>핫키 추출 중 에러가 발생하였습니다.</source>
        <translation>An error occurred while decoding the hotkey.</translation>
    </message>
    <message>
        <source>핫키 분석을 정상적으로 해제하였습니다.</source>
        <translation>Hotkey analysed successfully.</translation>
    </message>
    <message>
        <source>핫키 분석 중 에러가 발생하였습니다.</source>
        <translation>An error occurred while analysing the hotkey.</translation>
    </message>
    <message>
        <source>타 에디터와 충돌로 인하여 Ctrl + C X V 키가 포함된 단축키는 단축키로 설정 할 수 없습니다.</source>
        <translation>Shortcuts with Ctrl + C, X or V cannot be used: they would conflict with other editors.</translation>
    </message>
    <message>
        <source>Ctrl + C X V 키가 눌렸는지 확인을 정상적으로 실행하였습니다.</source>
        <translation>Ctrl + C X V check completed successfully.</translation>
    </message>
    <message>
        <source>Ctrl + C X V 키가 눌렸는지 확인 중 에러가 발생하였습니다.</source>
        <translation>An error occurred while checking for Ctrl + C X V.</translation>
    </message>
    <message>
        <source>Ctrl 또는 Alt 없이 문자, 숫자, Enter, Space, Tab, 방향키 같은 입력용 키는 단축키로 설정 할 수 없습니다.</source>
        <translation>Typing keys such as letters, digits, Enter, Space, Tab or the arrow keys cannot be a shortcut without Ctrl or Alt.</translation>
    </message>
    <message>
        <source>입력용 키인지 확인 중 에러가 발생하였습니다.</source>
        <translation>An error occurred while checking for a typing key.</translation>
    </message>
</context>
<context>
    <name>umgrIni</name>
    <message>
        <source>데이터 폴더 %1 를 다른 사용자가 읽을 수 없게 하였습니다 (%2 → 0700).</source>
        <translation>The data folder %1 was made unreadable to other users (%2 → 0700).</translation>
    </message>
</context>
<context>
    <name>ClipJournal</name>
    <message>
        <source>클립 저널의 끝이 손상되어 마지막 온전한 기록에서 잘라냈습니다.</source>
        <translation>The end of the clip journal was damaged; it was cut at the last whole record.</translation>
    </message>
</context>
<context>
    <name>umgrXML</name>
    <message>
        <source>XML Manager 초기화를 정상적으로 수행하였습니다.</source>
        <translation>XML Manager initialized successfully.</translation>
    </message>
    <message>
        <source>XML Manager 초기화 중 에러가 발생하였습니다.</source>
        <translation>An error occurred while initializing the XML Manager.</translation>
    </message>
    <message>
        <source>XML 로드 중 에러가 발생하였습니다.</source>
        <translation>An error occurred while loading the XML.</translation>
    </message>
    <message>
        <source>clipdata.xml 의 클립 %1 개는 너무 깊이 중첩되어 있어 버렸습니다.</source>
        <translation>%1 clips of clipdata.xml were nested too deeply and were dropped.</translation>
    </message>
    <message>
        <source>clipdata.xml 의 주석, 처리 명령, 문서 형식 %1 개는 저장할 수 없어 버렸습니다.</source>
        <translation>%1 comments, processing instructions or document types of clipdata.xml could not be saved and were dropped.</translation>
    </message>
    <message>
        <source>XML로드를 정상적으로 수행하였습니다.</source>
        <translation>XML loaded successfully.</translation>
    </message>
    <message>
        <source>XML ClipArtData 읽기를 정상적으로 수행하였습니다.</source>
        <translation>XML ClipArtData read successfully.</translation>
    </message>
    <message>
        <source>XML ClipArtData 읽기 중 에러가 발생하였습니다.</source>
        <translation>An error occurred while reading XML ClipArtData.</translation>
    </message>
    <message>
        <source>XML ClipArtData 쓰기를 정상적으로 수행하였습니다.</source>
        <translation>XML ClipArtData written successfully.</translation>
    </message>
    <message>
        <source>XML ClipArtData 쓰기 중 에러가 발생하였습니다.</source>
        <translation>An error occurred while writing XML ClipArtData.</translation>
    </message>
    <message>
        <source>XML 파일로 저장하기를 정상적으로 실행하였습니다.</source>
        <translation>XML file saved successfully.</translation>
    </message>
    <message>
        <source>XML 파일로 저장하기 중 에러가 발생하였습니다.</source>
        <translation>An error occurred while saving the XML file.</translation>
    </message>
</context>
</TS>
