// The numbered interface texts. Each row is one id with its English, Turkish and French text;
// the three columns of uiTextColumns are built from these rows at compile time. Ids without a
// row are not used by the program and read as "" in every language.
//
// Translations keep the English placeholders in the same order and adapt units where the
// language does (French writes Go/Mo, Turkish keeps GB/MB).
#include "ui/strings.h"

#include <cstddef>

namespace {

struct Row {
    int id;
    const char* english;
    const char* turkish;
    const char* french;
};

// clang-format off
constexpr Row rows[] = {
    // Page titles and subtitles.
    {13, "Dashboard", "Gösterge Paneli", "Tableau de bord"},
    {14, "Cleaner", "Temizleyici", "Nettoyage"},
    {15, "Tweaks", "İnce Ayarlar", "Réglages"},
    {16, "Network", "Ağ", "Réseau"},
    {17, "Settings", "Ayarlar", "Paramètres"},
    {18, "System Info", "Sistem Bilgisi", "Infos système"},
    {19, "Overview of your system at a glance", "Sisteminiz tek bakışta", "Votre système en un coup d'œil"},
    {20, "Find and remove junk files to reclaim space", "Gereksiz dosyaları bulup silerek yer açın", "Trouvez et supprimez les fichiers inutiles pour libérer de l'espace"},
    {21, "Fine-tune Windows for performance and privacy", "Windows'u performans ve gizlilik için ince ayarlayın", "Ajustez Windows pour les performances et la confidentialité"},
    {22, "Lower latency and optimize your connection", "Gecikmeyi azaltın ve bağlantınızı optimize edin", "Réduisez la latence et optimisez votre connexion"},
    {23, "Personalize the look and behaviour of Varnhold", "Varnhold'un görünümünü ve davranışını kişiselleştirin", "Personnalisez l'apparence et le comportement de Varnhold"},
    {24, "Detailed hardware and software information", "Ayrıntılı donanım ve yazılım bilgileri", "Informations détaillées sur le matériel et les logiciels"},

    // Dashboard.
    {25, "Processor", "İşlemci", "Processeur"},
    {26, "Memory", "Bellek", "Mémoire"},
    {27, "Storage", "Depolama", "Stockage"},
    {28, "Health", "Sağlık", "Santé"},
    {29, "Excellent", "Mükemmel", "Excellent"},
    {30, "Good", "İyi", "Bon"},
    {31, "Needs attention", "Dikkat gerekiyor", "Attention requise"},
    {32, "%d logical threads", "%d mantıksal iş parçacığı", "%d threads logiques"},
    {33, "of %.0f GB in use", "%.0f GB kullanımda", "sur %.0f Go utilisés"},
    {34, "free of %.0f GB on C:", "C: üzerinde %.0f GB boş", "libres sur %.0f Go (C:)"},
    {35, "Processor load", "İşlemci yükü", "Charge du processeur"},
    {36, "Live · last 30 seconds", "Canlı · son 30 saniye", "En direct · 30 dernières secondes"},
    {37, "Quick optimize", "Hızlı optimizasyon", "Optimisation rapide"},
    {38, "One click, every module", "Tek tık, tüm modüller", "Un clic, tous les modules"},
    {39, "health score", "sağlık puanı", "score de santé"},
    {40, "optimizing", "optimize ediliyor", "optimisation"},
    {41, "Optimize now", "Şimdi optimize et", "Optimiser maintenant"},
    {42, "System optimized", "Sistem optimize edildi", "Système optimisé"},
    {43, "Memory trimmed, caches flushed", "Bellek boşaltıldı, önbellekler temizlendi", "Mémoire libérée, caches vidés"},
    {44, "System", "Sistem", "Système"},
    {46, "Operating system", "İşletim sistemi", "Système d'exploitation"},
    {47, "Graphics", "Ekran kartı", "Carte graphique"},
    {48, "Computer", "Bilgisayar", "Ordinateur"},
    {49, "User", "Kullanıcı", "Utilisateur"},
    {50, "Uptime", "Çalışma süresi", "Temps d'activité"},

    // Cleaner: status panel and buttons.
    {56, "Ready to scan", "Taramaya hazır", "Prêt pour l'analyse"},
    {57, "Select categories below and start a scan.", "Aşağıdan kategorileri seçin ve taramayı başlatın.", "Choisissez les catégories ci-dessous et lancez une analyse."},
    {58, "Scan complete", "Tarama tamamlandı", "Analyse terminée"},
    {59, "Junk found", "Gereksiz dosya bulundu", "Fichiers inutiles trouvés"},
    {60, "ready to clean", "temizlenmeye hazır", "prêts pour le nettoyage"},
    {61, "All clean", "Her şey temiz", "Tout est propre"},
    {62, "your system is spotless", "sisteminiz tertemiz", "votre système est impeccable"},
    {63, "freed", "boşaltıldı", "libérés"},
    {64, "Scan", "Tara", "Analyser"},
    {65, "Rescan", "Yeniden tara", "Réanalyser"},
    {66, "Clean now", "Şimdi temizle", "Nettoyer"},
    {67, "CATEGORIES", "KATEGORİLER", "CATÉGORIES"},

    // Cleaner: the ten junk categories (68 + n) and their descriptions (78 + n).
    {68, "Temporary files", "Geçici dosyalar", "Fichiers temporaires"},
    {69, "Browser cache", "Tarayıcı önbelleği", "Cache des navigateurs"},
    {70, "Windows Update cache", "Windows Update önbelleği", "Cache de Windows Update"},
    {71, "Recycle Bin", "Geri Dönüşüm Kutusu", "Corbeille"},
    {72, "Prefetch data", "Prefetch verileri", "Données Prefetch"},
    {73, "System logs", "Sistem günlükleri", "Journaux système"},
    {74, "Thumbnail cache", "Küçük resim önbelleği", "Cache des miniatures"},
    {75, "Crash dumps", "Çökme dökümleri", "Vidages sur incident"},
    {76, "Shader cache", "Gölgelendirici önbelleği", "Cache des shaders"},
    {77, "Delivery Optimization", "Teslim İyileştirme", "Optimisation de la distribution"},
    {78, "User and system temp folders", "Kullanıcı ve sistem geçici klasörleri", "Dossiers temporaires utilisateur et système"},
    {79, "Chrome, Edge, Firefox, Opera", "Chrome, Edge, Firefox, Opera", "Chrome, Edge, Firefox, Opera"},
    {80, "Downloaded update packages", "İndirilen güncelleme paketleri", "Paquets de mise à jour téléchargés"},
    {81, "Deleted files waiting to go", "Silinmeyi bekleyen dosyalar", "Fichiers supprimés en attente"},
    {82, "Application launch traces", "Uygulama başlatma izleri", "Traces de lancement des applications"},
    {83, "Event and setup log files", "Olay ve kurulum günlük dosyaları", "Journaux d'événements et d'installation"},
    {84, "Explorer preview database", "Dosya Gezgini önizleme veritabanı", "Base d'aperçus de l'Explorateur"},
    {85, "Memory dumps and error reports", "Bellek dökümleri ve hata raporları", "Vidages mémoire et rapports d'erreurs"},
    {86, "DirectX and driver shaders", "DirectX ve sürücü gölgelendiricileri", "Shaders DirectX et des pilotes"},
    {87, "Peer-to-peer update cache", "Eşler arası güncelleme önbelleği", "Cache de mises à jour pair à pair"},

    // Tweaks: the seven categories, in category order.
    {88, "Performance", "Performans", "Performances"},
    {89, "Gaming", "Oyun", "Jeu"},
    {90, "Privacy", "Gizlilik", "Confidentialité"},
    {91, "Visual", "Görsel", "Visuel"},
    {92, "Games", "Oyunlar", "Jeux"},
    {93, "FiveM", "FiveM", "FiveM"},
    {94, "Delay", "Gecikme", "Délai"},

    // Tweaks: page, apply toast and RAM profile panel.
    {95, "Apply", "Uygula", "Appliquer"},
    {96, "Reset", "Sıfırla", "Réinitialiser"},
    {97, "Defaults restored", "Varsayılanlar geri yüklendi", "Valeurs par défaut rétablies"},
    {98, "Tweaks applied", "İnce ayarlar uygulandı", "Réglages appliqués"},
    {99, "tweaks active", "ince ayar etkin", "réglages actifs"},
    {100, "need admin", "yönetici izni gerekli", "droits admin requis"},
    {101, "restart recommended", "yeniden başlatma önerilir", "redémarrage recommandé"},
    {102, "RAM optimization", "RAM optimizasyonu", "Optimisation de la RAM"},
    {103, "Group services into fewer svchost processes", "Hizmetleri daha az svchost işleminde topla", "Regrouper les services dans moins de processus svchost"},
    {104, "Installed memory", "Yüklü bellek", "Mémoire installée"},
    {105, "detected", "algılandı", "détecté"},
    {106, "Current profile", "Geçerli profil", "Profil actuel"},
    {107, "Apply profile", "Profili uygula", "Appliquer le profil"},
    {108, "RAM profile applied", "RAM profili uygulandı", "Profil RAM appliqué"},
    {109, "Restart required to take effect", "Etkinleşmesi için yeniden başlatma gerekli", "Redémarrage requis pour prendre effet"},
    {110, "Custom", "Özel", "Personnalisé"},
    {111, "recommended", "önerilen", "recommandé"},

    // Network page.
    {112, "Latency", "Gecikme", "Latence"},
    {113, "Round-trip time", "Gidiş-dönüş süresi", "Temps aller-retour"},
    {114, "simulated", "simüle", "simulé"},
    {115, "jitter", "jitter", "gigue"},
    {116, "DNS provider", "DNS sağlayıcısı", "Fournisseur DNS"},
    {117, "Resolver used by your network adapters", "Ağ bağdaştırıcılarınızın kullandığı çözümleyici", "Résolveur utilisé par vos cartes réseau"},
    {118, "Flush DNS cache", "DNS önbelleğini temizle", "Vider le cache DNS"},
    {119, "DNS updated", "DNS güncellendi", "DNS mis à jour"},
    {120, "DNS cache flushed", "DNS önbelleği temizlendi", "Cache DNS vidé"},
    {121, "Connection", "Bağlantı", "Connexion"},
    {122, "Active network adapter details", "Etkin ağ bağdaştırıcısının ayrıntıları", "Détails de la carte réseau active"},
    {123, "Automatic", "Otomatik", "Automatique"},
    {124, "OPTIMIZATIONS", "OPTİMİZASYONLAR", "OPTIMISATIONS"},

    // Settings page.
    {125, "Visual effects", "Görsel efektler", "Effets visuels"},
    {126, "Tune the background scene", "Arka plan sahnesini ayarlayın", "Réglez la scène d'arrière-plan"},
    {127, "Particles", "Parçacıklar", "Particules"},
    {128, "Connection lines", "Bağlantı çizgileri", "Lignes de connexion"},
    {129, "Mouse interaction", "Fare etkileşimi", "Interaction avec la souris"},
    {130, "Top light", "Üst ışık", "Lumière du haut"},
    {131, "Light sweep", "Işık geçişi", "Balayage lumineux"},
    {132, "Particle count", "Parçacık sayısı", "Nombre de particules"},
    {133, "Particle speed", "Parçacık hızı", "Vitesse des particules"},
    {134, "General", "Genel", "Général"},
    {135, "Application behaviour", "Uygulama davranışı", "Comportement de l'application"},
    {137, "Notifications", "Bildirimler", "Notifications"},
    {138, "Show toast messages", "Açılır bildirimleri göster", "Afficher les bulles de notification"},
    {139, "Launch at startup", "Başlangıçta çalıştır", "Lancer au démarrage"},
    {140, "Minimize to tray", "Sistem tepsisine küçült", "Réduire dans la zone de notification"},
    {143, "Language", "Dil", "Langue"},

    // System information page.
    {144, "Hardware", "Donanım", "Matériel"},
    {145, "Software", "Yazılım", "Logiciel"},
    {146, "Security", "Güvenlik", "Sécurité"},
    {147, "Network", "Ağ", "Réseau"},
    {148, "CPU", "CPU", "CPU"},
    {149, "Cores", "Çekirdek", "Cœurs"},
    {150, "Threads", "İş parçacığı", "Threads"},
    {151, "Base clock", "Temel saat hızı", "Fréquence de base"},
    {152, "GPU", "GPU", "GPU"},
    {153, "VRAM", "VRAM", "VRAM"},
    {154, "Driver", "Sürücü", "Pilote"},
    {155, "Total RAM", "Toplam RAM", "RAM totale"},
    {156, "Speed", "Hız", "Vitesse"},
    {157, "Slots", "Yuvalar", "Emplacements"},
    {158, "Motherboard", "Anakart", "Carte mère"},
    {159, "BIOS version", "BIOS sürümü", "Version du BIOS"},
    {160, "BIOS mode", "BIOS modu", "Mode du BIOS"},
    {161, "Secure Boot", "Güvenli Önyükleme", "Démarrage sécurisé"},
    {162, "Enabled", "Etkin", "Activé"},
    {163, "Disabled", "Devre dışı", "Désactivé"},
    {164, "Not supported", "Desteklenmiyor", "Non pris en charge"},
    {165, "Virtualization", "Sanallaştırma", "Virtualisation"},
    {166, "Install date", "Kurulum tarihi", "Date d'installation"},
    {167, "DirectX", "DirectX", "DirectX"},
    {168, "Display", "Ekran", "Écran"},
    {169, "System locale", "Sistem yerel ayarı", "Paramètres régionaux"},

    // Administrator banner and cleaner progress.
    {170, "Administrator rights are required for most tweaks", "Çoğu ince ayar için yönetici hakları gerekir", "La plupart des réglages exigent les droits administrateur"},
    {171, "Relaunch as admin", "Yönetici olarak yeniden başlat", "Relancer en admin"},
    {172, "Scanning", "Taranıyor", "Analyse de"},
    {173, "Cleaning", "Temizleniyor", "Nettoyage de"},
    {174, "Skipped", "Atlandı", "Ignoré"},

    // Startup page, tray menu, presets and the tools page.
    {180, "Startup", "Başlangıç", "Démarrage"},
    {181, "Programs that launch when Windows starts", "Windows açılırken başlayan programlar", "Programmes lancés au démarrage de Windows"},
    {182, "No startup entries found", "Başlangıç öğesi bulunamadı", "Aucune entrée de démarrage trouvée"},
    {183, "Open Varnhold", "Varnhold'u aç", "Ouvrir Varnhold"},
    {184, "Quit", "Çık", "Quitter"},
    {186, "Undo", "Geri al", "Annuler"},
    {187, "Safe", "Güvenli", "Sûr"},
    {188, "Balanced", "Dengeli", "Équilibré"},
    {189, "Aggressive", "Agresif", "Agressif"},
    {190, "Preset loaded - press Apply to write it", "Hazır ayar yüklendi - yazmak için Uygula'ya basın", "Préréglage chargé - cliquez sur Appliquer pour l'écrire"},
    {191, "Open log", "Günlüğü aç", "Ouvrir le journal"},
    {193, "Tools", "Araçlar", "Outils"},
    {194, "Services, debloat, disk, processes and repair tools", "Hizmetler, sadeleştirme, disk, işlemler ve onarım araçları", "Services, allègement, disque, processus et outils de réparation"},
};
// clang-format on

constexpr bool rowsWellFormed() {
    int previous = -1;
    for (const Row& row : rows) {
        if (row.id <= previous || row.id >= uiTextCount) return false;
        if (row.english == nullptr || row.turkish == nullptr || row.french == nullptr) return false;
        previous = row.id;
    }
    return true;
}
static_assert(rowsWellFormed(), "table rows must have ascending ids inside the table and three texts");

constexpr UiTextColumns buildColumns() {
    UiTextColumns columns{};
    for (auto& column : columns) column.fill("");
    for (const Row& row : rows) {
        const auto slot = static_cast<std::size_t>(row.id);
        columns[0][slot] = row.english;
        columns[1][slot] = row.turkish;
        columns[2][slot] = row.french;
    }
    return columns;
}

} // namespace

constexpr UiTextColumns uiTextColumns = buildColumns();
