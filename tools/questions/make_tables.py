#!/usr/bin/env python3
"""Writes the two quiz tables, assets/resources/Alevel.csv and GCSE.csv, from the lists below.

Run it after editing a question: python3 tools/questions/make_tables.py
Before writing, it checks fairness: the right answer may be the longest of the three options in at
most a third of each table's rows, and every follow-up names the right answer. Each answer must be
the exact text shown on its button; fields holding a comma are quoted; no field
may hold a double quote or a backslash (the table reader strips them).
"""
import csv
import io
import pathlib

ROOT = pathlib.Path(__file__).resolve().parents[2]
OUT = ROOT / "assets" / "resources"

HEADER = ["ID", "board", "topic", "PageNumber", "prot", "question", "correctAnswer", "wrongAnswer1",
          "wrongAnswer2", "followUp", "answerImage"]

# (topic, page, protein or molecule, question, right, wrong 1, wrong 2, follow-up, picture or n/a)
ALEVEL = [
    ("Proteins", 4, "any", "Which bonds join amino acids together in the primary structure of a protein?",
     "Peptide bonds", "Glycosidic bonds", "Ester bonds",
     "Peptide bonds: a condensation reaction between the carboxyl group of one amino acid and the amine group of the next forms each peptide bond, releasing water.", "peptide_bond"),
    ("Proteins", 5, "any", "What holds an alpha helix together?",
     "Hydrogen bonds along the backbone", "Disulfide bridges between cysteines", "Ionic bonds between the R groups",
     "Hydrogen bonds along the backbone: the C=O of one amino acid bonds to the N-H of the amino acid four places further along the chain.", "n/a"),
    ("Proteins", 5, "any", "Which level of protein structure is the overall 3D folding of a single polypeptide chain?",
     "Tertiary structure", "Secondary structure", "Quaternary structure",
     "Tertiary structure is the final 3D shape of one chain, held by hydrogen bonds, ionic bonds, disulfide bridges and hydrophobic interactions between R groups.", "n/a"),
    ("Proteins", 6, "haemoglobin", "Haemoglobin is made of four polypeptide chains. Which level of structure describes how they fit together?",
     "Quaternary structure", "Tertiary structure", "Primary structure",
     "Quaternary structure is the arrangement of two or more polypeptide chains, with any prosthetic groups such as haem, into one functional protein.", "n/a"),
    ("Proteins", 6, "any", "Which bond forms between the R groups of two cysteine residues?",
     "A disulfide bridge", "A hydrogen bond", "A peptide bond between the R groups",
     "A disulfide bridge: the sulfur atoms of two cysteine R groups are oxidised to a strong covalent S-S bond that holds the tertiary structure in place.", "n/a"),
    ("Proteins", 7, "any", "Why does heating an enzyme to 80 degrees Celsius usually stop it working?",
     "Bonds holding its shape break, so the active site changes", "Its peptide bonds break, so the chain falls apart into amino acids", "Its molecules move too fast for the substrate to bind",
     "Bonds holding its shape break, so the active site changes: heat breaks the hydrogen and ionic bonds of the tertiary structure. The peptide bonds stay intact, but the substrate no longer fits.", "n/a"),
    ("Proteins", 7, "any", "Where are hydrophobic R groups usually found in a soluble globular protein?",
     "Buried in the centre, away from water", "On the surface, facing the water", "Spread evenly over the surface and the centre",
     "Buried in the centre, away from water: hydrophobic R groups cluster inside, while polar and charged R groups face the water, which keeps the protein soluble.", "n/a"),
    ("Binding sites", 9, "any", "What decides which ligand a binding site will accept?",
     "The shape and charges of the groups lining it", "The total number of amino acids in the protein", "How large the whole protein molecule is",
     "The shape and charges of the groups lining it: a ligand binds where its shape is complementary and where charges, hydrogen-bond partners and hydrophobic patches line up.", "n/a"),
    ("Charges", 10, "any", "At pH 7, which amino acid carries a positively charged R group?",
     "Lysine", "Aspartate", "Glycine",
     "Lysine has an amine group on its R group that is protonated (NH3+) at neutral pH. Aspartate is negative, and glycine has only a hydrogen atom as its R group.", "n/a"),
    ("Charges", 10, "any", "At pH 7, which amino acid carries a negatively charged R group?",
     "Glutamate", "Asparagine", "Alanine",
     "Glutamate has a carboxyl group on its R group that loses a proton (COO−) at neutral pH, so it carries a negative charge. Asparagine is polar but uncharged.", "n/a"),
    ("Charges", 11, "any", "A positively charged group on a ligand sits next to a negatively charged group in a binding site. What attracts them?",
     "An ionic (electrostatic) attraction", "A covalent bond formed between the two groups", "A hydrophobic interaction",
     "An ionic (electrostatic) attraction: opposite charges attract. It weakens as the charges move apart, so a good fit brings them close.", "electrostatic"),
    ("Charges", 11, "any", "At pH 7 a lysine R group lines a binding site. Why does it repel a ligand's protonated amine group?",
     "Both groups carry a positive charge", "Both groups carry a negative charge", "Lysine's R group is hydrophobic and avoids polar groups",
     "Both groups carry a positive charge: lysine's R group is NH3+ at pH 7, and like charges repel. In the game a key whose charges meet the same charges in the dock is pushed away.", "electrostatic"),
    ("Charges", 12, "any", "Why can changing the pH stop a ligand binding to its site?",
     "It changes which R groups carry a charge", "It breaks the peptide bonds of the binding site", "It changes the order of the amino acids",
     "It changes which R groups carry a charge: more or fewer H+ ions change their ionisation, so groups that attracted the ligand may become neutral or even repel it.", "n/a"),
    ("Hydrogen bonds", 13, "any", "A hydrogen bond forms between a hydrogen atom bonded to N, O or F and...",
     "A lone pair on a nearby N, O or F atom", "Any carbon atom in a nearby part of the chain", "A positive metal ion close by",
     "A lone pair on a nearby N, O or F atom: N, O or F pulls electrons from the hydrogen, leaving it partly positive, and the lone pair attracts it.", "hydrogen_bond"),
    ("Hydrogen bonds", 13, "any", "Compared with a covalent bond, a single hydrogen bond is...",
     "Much weaker, though many together hold a shape", "Stronger, which is why proteins keep their shape", "About as strong, since both share electrons",
     "Much weaker, though many together hold a shape: each hydrogen bond is weak, so binding is reversible, yet the many in a protein or in DNA add up to a stable structure.", "n/a"),
    ("Lock and key", 15, "any", "What does the induced-fit model add to the lock-and-key model?",
     "The active site moulds itself around the substrate", "The enzyme is changed for good by each reaction", "The substrate's shape must match the site exactly",
     "The active site moulds itself around the substrate: it is not a rigid lock. The change strains the substrate's bonds and lowers the activation energy.", "induced_fit"),
    ("Lock and key", 15, "any", "In the lock-and-key model, why does an enzyme catalyse only one kind of reaction?",
     "Only one substrate is complementary to its active site", "Each enzyme molecule can be used for one reaction only", "Its active site is built from a single amino acid",
     "Only one substrate is complementary to its active site: the site has a specific shape, just as a lock fits only its own key. Enzymes are reused again and again.", "lock_and_key"),
    ("Enzymes", 17, "any", "Enzymes speed up reactions by...",
     "Lowering the activation energy", "Raising the temperature of the cell", "Increasing the energy released by the reaction",
     "Lowering the activation energy: the enzyme-substrate complex offers a route with a lower activation energy. The overall energy change of the reaction stays the same.", "n/a"),
    ("Enzymes", 18, "any", "A competitive inhibitor works by...",
     "Binding to the active site, blocking the substrate", "Binding elsewhere and changing the active site shape", "Breaking down the substrate",
     "Binding to the active site, blocking the substrate: a competitive inhibitor has a shape similar to the substrate, so raising the substrate concentration outcompetes it.", "competitive_inhibition"),
    ("Enzymes", 18, "any", "Which kind of inhibition can NOT be overcome by adding more substrate?",
     "Non-competitive inhibition", "Competitive inhibition", "Reversible inhibition at the active site",
     "Non-competitive inhibition: the inhibitor binds to an allosteric site and changes the active site shape, so extra substrate cannot restore the rate.", "n/a"),
    ("Enzymes", 19, "any", "What is an allosteric site?",
     "A site on an enzyme other than the active site", "The part of the active site that binds the substrate", "A site on the substrate where the enzyme attaches",
     "A site on an enzyme other than the active site: molecules binding there change the shape of the whole enzyme, switching its activity up or down.", "n/a"),
    ("Enzymes", 19, "any", "In end-product inhibition, the product of a pathway...",
     "Inhibits an enzyme early in the same pathway", "Activates the first enzyme so that more is made", "Is destroyed by the last enzyme",
     "It inhibits an enzyme early in the same pathway: when the product builds up it switches off its own production, so the cell makes only as much as it needs.", "n/a"),
    ("Receptors and drugs", 21, "any", "A drug that binds to a receptor and blocks its natural signal molecule is called...",
     "An antagonist", "An agonist", "A second messenger",
     "An antagonist fits the receptor without activating it. An agonist binds and activates it, mimicking the natural signal molecule.", "n/a"),
    ("Receptors and drugs", 21, "any", "Why is the shape of a drug molecule so important?",
     "It must fit its target's binding site", "The larger its surface, the more strongly it binds", "Its shape sets how fast it dissolves in the blood",
     "It must fit its target's binding site: drug design looks for molecules whose shape and charges are complementary to a target protein, just like docking a key into a dock in this game.", "n/a"),
    ("Receptors and drugs", 22, "any", "What does computer docking software try to predict?",
     "How a ligand binds and how tightly", "The order of amino acids coded by a gene", "How fast a protein is made in the cell",
     "How a ligand binds and how tightly: docking programs try many positions and turns of a ligand in a binding site and score each fit by shape and by the interactions formed.", "n/a"),
    ("DNA", 24, "DNA", "Why does a purine always pair with a pyrimidine in DNA?",
     "It keeps the helix the same width all along", "Two purines would form too many hydrogen bonds", "Only pyrimidines can bond to deoxyribose",
     "It keeps the helix the same width all along: a two-ring purine opposite a one-ring pyrimidine always spans the same distance, A-T with two hydrogen bonds and G-C with three.", "base_pairs"),
    ("DNA", 24, "DNA", "How many hydrogen bonds join a guanine-cytosine base pair?",
     "3", "2", "4",
     "3: G-C pairs have three hydrogen bonds and A-T pairs two, so DNA rich in G-C needs more energy to separate.", "base_pairs"),
    ("DNA", 25, "DNA", "Which bond links the nucleotides of one DNA strand together?",
     "Phosphodiester bonds", "Glycosidic bonds", "Hydrogen bonds between bases",
     "Phosphodiester bonds: a condensation reaction joins the phosphate of one nucleotide to the deoxyribose of the next, building the sugar-phosphate backbone.", "n/a"),
    ("DNA", 25, "DNA", "Why is DNA negatively charged?",
     "Its phosphate groups carry negative charges", "Its bases each carry a negative charge", "Its deoxyribose sugars lose protons in water",
     "Its phosphate groups carry negative charges at cell pH, which is why positively charged histone proteins bind DNA so well.", "n/a"),
    ("DNA", 26, "DNA", "DNA replication is described as semi-conservative because...",
     "Each new molecule has one old strand and one new strand", "Only half of the genes are copied each time", "The old strands are broken up and shared out among both new molecules",
     "Each new molecule has one old strand and one new strand: Meselson and Stahl showed this with heavy nitrogen.", "n/a"),
    ("RNA and transcription", 28, "RNA", "RNA uses uracil where DNA uses thymine. What does thymine have that uracil lacks?",
     "A methyl group", "A phosphate group", "An amino group",
     "A methyl group: thymine is uracil with a methyl group added, and both pair with adenine. RNA also has ribose instead of deoxyribose.", "n/a"),
    ("RNA and transcription", 28, "RNA polymerase", "Which enzyme joins RNA nucleotides during transcription?",
     "RNA polymerase", "DNA polymerase", "DNA ligase",
     "RNA polymerase moves along the template strand and joins free RNA nucleotides that are complementary to it.", "transcription"),
    ("RNA and transcription", 29, "RNA", "A DNA template strand reads TAC. What is the complementary mRNA codon?",
     "AUG", "ATG", "UAC",
     "AUG: each base pairs with its complement, T-A, A-U and C-G. AUG is also the start codon that codes for methionine.", "transcription"),
    ("RNA and transcription", 29, "RNA", "What is removed from pre-mRNA during splicing in eukaryotes?",
     "Introns", "Exons", "Codons for methionine",
     "Introns are non-coding sections; the exons that remain are joined to give mature mRNA, which leaves the nucleus.", "n/a"),
    ("RNA and transcription", 30, "tRNA", "What does the anticodon of a tRNA molecule pair with?",
     "A codon on the mRNA", "The amino acid it carries", "A gene on the DNA",
     "A codon on the mRNA: complementary base pairing between anticodon and codon at the ribosome makes sure the right amino acid is added.", "n/a"),
    ("Riddle molecules", 32, "water", "Why is water such a good solvent for ions and polar molecules?",
     "Its polar molecules cluster around them", "Its molecules are large enough to hold them", "It reacts with them to form new compounds",
     "Its polar molecules cluster around them: the slightly negative oxygen and slightly positive hydrogens surround ions and polar groups, keeping them in solution.", "n/a"),
    ("Riddle molecules", 32, "glucose", "Glucose is an isomer of which other sugar with the formula C6H12O6?",
     "Fructose", "Maltose", "Deoxyribose",
     "Fructose: glucose and fructose share the formula C6H12O6 but differ in structure. Maltose is a disaccharide and deoxyribose has five carbons.", "n/a"),
    ("Riddle molecules", 33, "caffeine", "Caffeine keeps you awake because its shape lets it block receptors for which molecule?",
     "Adenosine", "Glucose", "Haemoglobin",
     "Adenosine: caffeine resembles it, so it binds adenosine receptors in the brain without activating them, as a receptor antagonist.", "n/a"),
    ("Riddle molecules", 33, "vitamin C", "Lack of vitamin C causes scurvy because the body needs it to make...",
     "Collagen", "Insulin", "Haemoglobin",
     "Collagen: vitamin C is a cofactor for enzymes that modify collagen. Without it collagen is weak, so gums bleed and wounds do not heal.", "n/a"),
    ("Riddle molecules", 34, "capsaicin", "Capsaicin in chilli peppers feels hot because...",
     "It binds the heat-sensing receptor TRPV1", "It raises the temperature inside the mouth", "It breaks down the cells on the surface of the tongue",
     "It binds the heat-sensing receptor TRPV1: capsaicin docks into this ion channel, the same one that opens at painful heat, so the brain reads the signal as burning.", "n/a"),
    ("Riddle molecules", 34, "ATP", "Which molecule is the immediate source of energy for most energy-requiring processes in a cell?",
     "ATP", "Glucose", "Glycogen",
     "ATP: hydrolysing it to ADP and phosphate releases energy in small, manageable amounts that enzymes couple to other processes. Glucose and glycogen must first be respired to make ATP.", "n/a"),
    ("Riddle molecules", 35, "acetylcholine", "At a neuromuscular junction, acetylcholine is broken down in the synaptic cleft by...",
     "Acetylcholinesterase", "Monoamine oxidase", "Choline acetyltransferase",
     "Acetylcholinesterase removes acetylcholine quickly, so the muscle is not stimulated continuously; many nerve agents and insecticides inhibit it. Choline acetyltransferase makes acetylcholine.", "n/a"),
    ("Riddle molecules", 35, "penicillin", "Penicillin kills bacteria by inhibiting enzymes that build...",
     "The bacterial cell wall", "The bacterial ribosome", "The bacterial cell membrane",
     "The bacterial cell wall: penicillin binds the transpeptidase enzymes that cross-link peptidoglycan, so the wall is weak and the cell bursts as water enters by osmosis.", "n/a"),
    ("Riddle molecules", 36, "imatinib", "The cancer drug imatinib works by fitting into the binding site of...",
     "An overactive kinase enzyme", "A receptor on the surface of white blood cells", "A DNA sequence of the cancer gene",
     "An overactive kinase enzyme: imatinib blocks the ATP binding site of the BCR-ABL kinase that drives a type of leukaemia, a famous success of drug design.", "n/a"),
]

GCSE = [
    ("Proteins", 4, "any", "What are proteins made from?",
     "Amino acids", "Fatty acids", "Simple sugars",
     "Amino acids: proteins are long chains of them. There are 20 different amino acids and their order decides the protein's shape.", "n/a"),
    ("Proteins", 4, "any", "What decides the shape a protein folds into?",
     "The order of its amino acids", "The type of sugar joined to it", "The temperature at which it is made",
     "The order of its amino acids, set by a gene, decides how the chain folds into its particular 3D shape.", "n/a"),
    ("Proteins", 5, "any", "Why does a protein's shape matter?",
     "Its shape lets it bind the right molecules", "Its shape decides how much energy it stores", "Its shape decides which cell it is made in",
     "Its shape lets it bind the right molecules: enzymes, antibodies and receptors all work by fitting other molecules. If the shape changes, the protein usually stops working.", "n/a"),
    ("Proteins", 5, "any", "Which of these is a protein?",
     "An enzyme such as amylase", "Starch, a chain of glucose units", "Glucose",
     "An enzyme such as amylase: enzymes are proteins. Starch and glucose are carbohydrates.", "n/a"),
    ("Proteins", 6, "any", "Which food test shows that a food contains protein?",
     "Biuret solution turns purple", "Iodine turns blue-black", "Benedict's solution turns brick red",
     "Biuret solution turns purple with protein. Iodine tests for starch and Benedict's for sugars.", "n/a"),
    ("Enzymes", 8, "any", "What is the active site of an enzyme?",
     "The place where the substrate binds", "The part of the cell where enzymes are made", "The end product of the reaction",
     "The place where the substrate binds: the substrate fits into the active site, where the reaction happens. Each enzyme's active site fits only certain substrates.", "lock_and_key"),
    ("Enzymes", 8, "any", "In the lock-and-key model, which is the key?",
     "The substrate", "The enzyme", "The active site",
     "The substrate is the key: the enzyme's active site is the lock, and only a substrate of the right shape fits it.", "lock_and_key"),
    ("Enzymes", 9, "any", "What happens to an enzyme when it is denatured?",
     "Its active site changes shape and stops fitting", "It works faster, because its molecules have more energy", "It splits into its amino acids at once",
     "Its active site changes shape and stops fitting: high temperatures or the wrong pH change the shape of the active site, so the enzyme stops working.", "n/a"),
    ("Enzymes", 9, "amylase", "Amylase breaks starch down into...",
     "Sugars", "Amino acids", "Fatty acids and glycerol",
     "Sugars: amylase is made in the salivary glands and the pancreas. Proteases digest proteins and lipases digest fats.", "n/a"),
    ("Enzymes", 10, "any", "Why do most human enzymes work fastest at around 37 degrees Celsius?",
     "Colder slows them down; hotter changes the active site", "They are all denatured below 37 degrees Celsius", "Hotter makes the substrate molecules move more slowly",
     "Colder slows them down; hotter changes the active site: below the optimum molecules move more slowly and collide less, and well above it the enzyme denatures.", "n/a"),
    ("Enzymes", 10, "pepsin", "Pepsin works in the stomach. What is its best pH?",
     "About pH 2, acidic", "About pH 7, neutral", "About pH 12, alkaline",
     "About pH 2, acidic: the stomach makes hydrochloric acid, and pepsin keeps its shape and works best in acid.", "n/a"),
    ("Enzymes", 11, "any", "A substance that blocks an enzyme's active site is called...",
     "An inhibitor", "An activator", "A product",
     "An inhibitor: many medicines and poisons fit into an active site so the usual substrate cannot.", "n/a"),
    ("Charges", 12, "any", "What happens when a positive charge is close to a negative charge?",
     "They attract each other", "They repel each other", "Nothing happens between them",
     "They attract each other: opposite charges attract and like charges repel. Proteins use these forces to hold on to the right molecules.", "electrostatic"),
    ("Charges", 12, "any", "What happens when two negative charges are brought close together?",
     "They repel each other", "They attract each other", "They join into one charge",
     "They repel each other: like charges repel. In the game a key with the wrong charges is pushed away from the dock.", "electrostatic"),
    ("Charges", 13, "any", "An atom that has lost an electron becomes...",
     "A positive ion", "A negative ion", "A neutral atom",
     "A positive ion: electrons are negative, so losing one leaves more protons than electrons.", "n/a"),
    ("Charges", 13, "any", "A proton is positive and an electron is negative. What charge does a neutron have?",
     "No charge", "A positive charge", "A negative charge",
     "No charge: neutrons are neutral. An atom has as many electrons as protons, so overall it has no charge until it gains or loses electrons.", "n/a"),
    ("Hydrogen bonds", 14, "water", "Water molecules are attracted to each other by...",
     "Hydrogen bonds", "Metallic bonds", "Magnetic forces",
     "Hydrogen bonds: the slightly negative oxygen of one water molecule attracts the slightly positive hydrogen of another.", "hydrogen_bond"),
    ("Hydrogen bonds", 14, "DNA", "What holds the two strands of DNA together?",
     "Hydrogen bonds between the bases", "Metal ions between the strands", "Peptide bonds between the sugars",
     "Hydrogen bonds between the bases join the strands, and they are weak, so the strands can be unzipped to copy or read the DNA.", "base_pairs"),
    ("Lock and key", 15, "any", "Why can an enzyme only work on one kind of substrate?",
     "Only that substrate fits its active site", "It is too small to hold any larger substrate", "Other substrates would make it denature",
     "Only that substrate fits its active site: enzymes are specific, because the shape of the active site is complementary to one substrate.", "lock_and_key"),
    ("Receptors and drugs", 16, "any", "How does a painkiller or other drug usually act on the body?",
     "It binds a target protein and changes how it works", "It coats the nerves so that they cannot carry any signal", "It changes the genes in the cells it reaches",
     "It binds a target protein and changes how it works: most drugs fit an enzyme or a receptor because their shape and charges match it.", "n/a"),
    ("Receptors and drugs", 16, "any", "What is a receptor?",
     "A protein on the surface of a cell that binds a signal", "A chemical that travels in the blood to carry a signal", "An enzyme that breaks down signal molecules",
     "A protein on the surface of a cell that binds a signal: receptors detect hormones, neurotransmitters and drugs that have the right shape to bind them.", "n/a"),
    ("Receptors and drugs", 17, "any", "Why are new medicines tested on cells and animals before people?",
     "To check they are safe and that they work", "To make the medicines cheaper to produce", "To make the medicines act faster in people",
     "To check they are safe and that they work: pre-clinical tests look for toxicity and whether the drug works before carefully controlled trials on volunteers.", "n/a"),
    ("Receptors and drugs", 17, "any", "In a double-blind trial, who does NOT know which patients get the real drug?",
     "Both the patients and the doctors", "Only the patients, not the doctors", "Only the doctors, not the patients",
     "Both the patients and the doctors: double-blind trials stop expectations from affecting the results. Some patients receive a placebo.", "n/a"),
    ("DNA", 19, "DNA", "What shape is a DNA molecule?",
     "A double helix", "A single straight line", "A single folded chain",
     "A double helix: DNA is two strands twisted together, joined by pairs of bases.", "n/a"),
    ("DNA", 19, "DNA", "Which base pairs with adenine in DNA?",
     "Thymine", "Guanine", "Cytosine",
     "Thymine: A pairs with T, and G pairs with C. This complementary pairing lets DNA be copied accurately.", "base_pairs"),
    ("DNA", 20, "DNA", "What is a gene?",
     "A section of DNA coding for a protein", "A whole chromosome inside the nucleus", "A protein that copies the DNA of a cell",
     "A section of DNA coding for a protein: the sequence of bases in a gene tells the cell the order of amino acids in one protein.", "n/a"),
    ("DNA", 20, "DNA", "Where is most DNA found in an animal cell?",
     "In the nucleus", "In the cell membrane", "In the cytoplasm only",
     "In the nucleus: its chromosomes hold most of the DNA; mitochondria have a little of their own.", "n/a"),
    ("DNA", 21, "DNA", "How many bases code for one amino acid?",
     "3", "1", "2",
     "3: a group of three bases, called a triplet or codon, codes for one amino acid.", "n/a"),
    ("RNA and transcription", 22, "RNA", "What is made in transcription?",
     "A messenger RNA copy of a gene", "A new copy of the whole DNA", "A protein, built straight from the DNA",
     "A messenger RNA copy of a gene: in transcription the gene's code is copied into mRNA, which carries it out of the nucleus to a ribosome.", "transcription"),
    ("RNA and transcription", 22, "ribosome", "Where are proteins made in the cell?",
     "At the ribosomes", "In the nucleus", "In the cell wall",
     "At the ribosomes: they read the mRNA and join amino acids in the right order. This is translation.", "n/a"),
    ("RNA and transcription", 23, "RNA", "Which base is found in RNA but not in DNA?",
     "Uracil", "Thymine", "Adenine",
     "Uracil: RNA uses it instead of thymine, and it pairs with adenine.", "n/a"),
    ("RNA and transcription", 23, "RNA", "In the RNA mini-game, which RNA base pairs with a guanine on the DNA?",
     "Cytosine", "Uracil", "Adenine",
     "Cytosine: G pairs with C in both DNA and RNA. A on the DNA pairs with U on the RNA.", "transcription"),
    ("Riddle molecules", 25, "water", "What is the chemical formula of water?",
     "H2O", "CO2", "O2",
     "H2O: each water molecule has two hydrogen atoms and one oxygen atom.", "n/a"),
    ("Riddle molecules", 25, "glucose", "Which process in our cells releases energy from glucose?",
     "Respiration", "Photosynthesis", "Digestion",
     "Respiration: aerobic respiration uses oxygen to release energy from glucose, giving carbon dioxide and water.", "n/a"),
    ("Riddle molecules", 26, "glucose", "Which hormone lowers the amount of glucose in the blood?",
     "Insulin", "Adrenaline", "Testosterone",
     "Insulin, made by the pancreas, makes cells take up glucose and the liver store it as glycogen.", "n/a"),
    ("Riddle molecules", 26, "caffeine", "Which of these drinks contains caffeine?",
     "Coffee", "Apple juice", "Milk",
     "Coffee and tea contain caffeine, a stimulant that makes people feel more alert.", "n/a"),
    ("Riddle molecules", 27, "vitamin C", "Sailors on long voyages got scurvy because their food lacked...",
     "Vitamin C", "Vitamin D", "Iron",
     "Vitamin C: fresh fruit such as lemons and limes provides it; without it gums bleed and wounds heal badly. Lack of vitamin D causes rickets.", "n/a"),
    ("Riddle molecules", 27, "vitamin D", "Which vitamin helps your body take up calcium for healthy bones?",
     "Vitamin D", "Vitamin C", "Vitamin A",
     "Vitamin D is made in the skin in sunlight and helps absorb calcium from food.", "n/a"),
    ("Riddle molecules", 28, "adrenaline", "Which hormone makes your heart beat faster when you are scared?",
     "Adrenaline", "Insulin", "Testosterone",
     "Adrenaline from the adrenal glands prepares the body for fight or flight: faster heart rate and more glucose for the muscles.", "n/a"),
    ("Riddle molecules", 28, "histamine", "Which molecule released in an allergy makes you sneeze and itch?",
     "Histamine", "Haemoglobin", "Glucose",
     "Histamine: antihistamine medicines work by blocking histamine receptors so histamine cannot bind.", "n/a"),
    ("Riddle molecules", 29, "acetic acid", "Which acid gives vinegar its sour taste?",
     "Ethanoic acid", "Hydrochloric acid", "Sulfuric acid",
     "Ethanoic acid: vinegar is a dilute solution of it, also called acetic acid. Acids taste sour.", "n/a"),
    ("Riddle molecules", 29, "penicillin", "Penicillin is an antibiotic. What does it kill?",
     "Bacteria", "Viruses and bacteria", "Fungi",
     "Bacteria: antibiotics kill bacteria but do not work against viruses such as those that cause colds and flu.", "n/a"),
    ("Riddle molecules", 30, "acetylcholine", "Nerves send a signal across the gap to a muscle using...",
     "A neurotransmitter", "An electrical current across the gap", "A hormone carried in the blood",
     "A neurotransmitter: at a synapse the nerve releases a chemical messenger such as acetylcholine, which diffuses across the gap and binds to receptors on the muscle.", "n/a"),
]


def fairness_failures(name, rows, prefix):
    """What would let a pupil score without the science: the right answer standing out as the
    longest option in more than a third of the rows, or a follow-up that does not name the right
    answer (after a wrong press it is the only feedback)."""
    failures = []
    longest = [f"{prefix}{i:02d}" for i, r in enumerate(rows, start=1) if len(r[4]) > max(len(r[5]), len(r[6]))]
    if 3 * len(longest) > len(rows):
        failures.append(f"{name}: the right answer is the longest option in {len(longest)} of {len(rows)} rows "
                        f"(at most a third allowed): {' '.join(longest)}")
    for i, (topic, page, prot, q, right, w1, w2, follow, picture) in enumerate(rows, start=1):
        if right.lower().rstrip(".") not in follow.lower():
            failures.append(f"{name} row {prefix}{i:02d}: the follow-up does not name the right answer {right!r}")
    return failures


def write_table(name, rows, prefix, board):
    buf = io.StringIO()
    writer = csv.writer(buf, quoting=csv.QUOTE_MINIMAL, lineterminator="\n")
    writer.writerow(HEADER)
    seen = set()
    for i, (topic, page, prot, q, right, w1, w2, follow, picture) in enumerate(rows, start=1):
        for field in (topic, prot, q, right, w1, w2, follow, picture):
            if '"' in field or "\\" in field or "\n" in field:
                raise SystemExit(f"{name} row {i}: quotes, backslashes and line breaks are not allowed: {field!r}")
        if len({right, w1, w2}) != 3:
            raise SystemExit(f"{name} row {i}: the three answers must differ")
        if q in seen:
            raise SystemExit(f"{name} row {i}: question repeated")
        seen.add(q)
        writer.writerow([f"{prefix}{i:02d}", board, topic, str(page), prot, q, right, w1, w2, follow, picture])
    (OUT / f"{name}.csv").write_text(buf.getvalue(), encoding="utf-8")
    print(f"{name}: {len(rows)} questions")


if __name__ == "__main__":
    problems = fairness_failures("Alevel", ALEVEL, "A") + fairness_failures("GCSE", GCSE, "G")
    if problems:
        raise SystemExit("\n".join(problems))
    write_table("Alevel", ALEVEL, "A", "A-level")
    write_table("GCSE", GCSE, "G", "GCSE")
